#include "ui/editors/EnvelopeEditor.h"

#include "model/TarvexFrame.h"

#include <cmath>
#include <limits>

namespace
{
/** Milliseconds per second of envelope. */
constexpr float envelopeMsPerSecond = 1000.0f;

/** The shortest loop with a cursor: it rounds to one whole millisecond. */
constexpr float shortestCursorLoopMs = 0.5f;

/** The longest position and loop the cursor counts in whole milliseconds. */
constexpr float longestEnvelopeMs = 2.0e9f;
} // namespace

EnvelopeEditor::EnvelopeEditor (UiContext& context, const BreakpointEnvelope& envelopeToShow, LevelSetter setter)
    : envelope (envelopeToShow),
      setLevel (std::move (setter))
{
    layOut();
    feed = std::make_unique<DisplayFrameFeed> (context, *this);
}

EnvelopeEditor::~EnvelopeEditor()
{
    feed.reset();
}

float EnvelopeEditor::screenY (float level) const noexcept
{
    return (1.0f - (level + 1.0f) / 2.0f) * (float) getHeight();
}

void EnvelopeEditor::layOut()
{
    const auto w = (float) getWidth();
    float end = 0.0f;

    dots.clear();
    dots.reserve (envelope.points.size());

    for (const auto& point : envelope.points)
    {
        end += point.duration;
        dots.emplace_back (end * w, screenY (point.level));
    }

    loopMs = envelope.loopLength * envelopeMsPerSecond;
}

void EnvelopeEditor::resized()
{
    layOut();
}

std::optional<int> EnvelopeEditor::getCursorX() const noexcept
{
    // A loop under half a millisecond rounds to none: no position lies in it.
    if (getHeight() < 1 || ! std::isfinite (loopMs) || loopMs < shortestCursorLoopMs || loopMs > longestEnvelopeMs)
        return std::nullopt;

    const int n = (int) std::floor (loopMs + 0.5f);

    if (n < 1)
        return std::nullopt;

    return (int) ((float) getWidth() * ((float) (positionMs % n) / loopMs));
}

void EnvelopeEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (groundColour));

    // The cursor takes the colour the points left set: black (the context's start) without points.
    auto colour = juce::Colour (groundColour);
    juce::Point<float> previous (0.0f, screenY (0.0f));
    const float radius = dotDiameter / 2.0f;

    for (size_t i = 0; i < dots.size(); ++i)
    {
        const auto dot = dots[i];
        colour = juce::Colour (lineColour);
        g.setColour (colour);
        g.drawLine ({ previous, dot }, 1.0f);

        if ((int) i == selectedPoint)
        {
            colour = juce::Colour (selectedColour);
            g.setColour (colour);
        }

        g.fillEllipse (dot.x - radius, dot.y - radius, dotDiameter, dotDiameter);
        previous = dot;
    }

    if (const auto x = getCursorX())
    {
        g.setColour (colour);
        g.fillRect (*x, 0, 1, getHeight());
    }
}

void EnvelopeEditor::pointerAt (int x)
{
    if (dots.empty())
        return;

    // A tie keeps the earlier point; a point farther than the width is never taken.
    auto best = (float) getWidth();
    auto chosen = selectedPoint;

    for (size_t i = 0; i < dots.size(); ++i)
    {
        const auto distance = std::abs ((float) x - dots[i].x);

        if (best > distance)
        {
            best = distance;
            chosen = (int) i;
        }
    }

    if (chosen != selectedPoint)
    {
        selectedPoint = chosen;
        repaint();
    }
}

void EnvelopeEditor::releasedAt (int y)
{
    if (selectedPoint >= 0 && getHeight() > 0 && setLevel != nullptr)
    {
        setLevel (selectedPoint, (0.5f - (float) y / (float) getHeight()) * 2.0f);
        layOut();
    }

    repaint();
}

void EnvelopeEditor::mouseMove (const juce::MouseEvent& event)
{
    pointerAt (event.getPosition().x);
}

void EnvelopeEditor::mouseUp (const juce::MouseEvent& event)
{
    releasedAt (event.getPosition().y);
}

void EnvelopeEditor::frameReady (const TarvexFrame& frame)
{
    if (frame.notes.empty())
    {
        positionMs = 0;
        return;
    }

    const float age = (float) frame.notes.front().frames * frame.frameDuration;
    positionMs = std::isfinite (age) && age > 0.0f ? (int) std::min (age, longestEnvelopeMs) : 0;
    repaint();
}
