#include "ui/editors/PolyTunerComponent.h"

#include <cmath>

namespace
{
const juce::String semitoneNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr int semitonesPerOctave = 12;

/** The proportions of the layout: a strip five times wider than high leaves no room. */
constexpr int maxWidthPerHeight = 5;
constexpr double singleDialCentreShare = 0.36;
constexpr int singleDialRadiusDivisor = 3;
constexpr int dialRadiusDivisor = 7; // several dials: radius and offsets w/7
constexpr int dialColumns = 9;
constexpr int firstDialColumn = 7; // string s stands (7 - s) ninths of the width right of w/7
constexpr int dialRows = 8;

/** The parts of a dial, as shares of its radius. */
constexpr float dialMarkInner = 0.8f;
constexpr float dialTickInner = 0.9f;
constexpr float dialHubShare = 0.1f;
constexpr float dialNameTop = 0.75f;
constexpr float dialNameHeight = 0.25f;
constexpr int dialNameFontDivisor = 3;
constexpr float dialMarkThickness = 3.0f;
constexpr float dialTickThickness = 1.0f;
constexpr float dialPointerThickness = 2.0f;
constexpr float dialPointerSpread = 5.0f;
constexpr float stringLineTop = 0.99f;
constexpr float stringLineHeight = 0.02f;
const float tickOffsetsDegrees[] { 30.0f, -30.0f, 60.0f, -60.0f };

int nearestSemitone (float pitch) noexcept
{
    return (int) std::floor (pitch + 0.5f);
}

int keptInSemitoneTable (int semitone) noexcept
{
    return juce::jlimit (0, PolyTunerComponent::numSemitones - 1, semitone);
}

/** A recognised pitch the tuner can show: a number whose nearest semitone is in the table. */
bool isShowablePitch (float pitch) noexcept
{
    return std::isfinite (pitch) && pitch >= 0.0f && pitch < (float) PolyTunerComponent::numSemitones - 0.5f;
}
} // namespace

PolyTunerComponent::PolyTunerComponent (UiStyle& styleToUse)
    : CorvComponent (styleToUse)
{
    setInterceptsMouseClicks (false, false);
    reset();
}

PolyTunerComponent::~PolyTunerComponent()
{
    stopTimer();
}

void PolyTunerComponent::reset()
{
    stringPitch.fill (0.0f);
    displayPitch.fill (0.0f);
    numShownNotes = 0;

    for (int p = 0; p < numSemitones; ++p)
        semitoneMemory[(size_t) p] = (float) p;
}

float PolyTunerComponent::getDisplayPitch (int string) const noexcept
{
    return juce::isPositiveAndBelow (string, numStrings) ? displayPitch[(size_t) string] : 0.0f;
}

float PolyTunerComponent::getSemitoneMemory (int semitone) const noexcept
{
    return semitoneMemory[(size_t) keptInSemitoneTable (semitone)];
}

bool PolyTunerComponent::hasRoom() const noexcept
{
    return maxWidthPerHeight * getHeight() >= getWidth();
}

void PolyTunerComponent::timerCallback()
{
    if (! isVisible() || ! frameReceived)
        return;

    frameReceived = false;
    stringPitch.fill (0.0f);
    numShownNotes = 0;

    for (const auto& note : frame.notes)
    {
        if (numShownNotes < (int) shownStrings.size())
            shownStrings[(size_t) numShownNotes++] = note.stringIndex;

        if (juce::isPositiveAndBelow (note.stringIndex, numStrings) && isShowablePitch (note.currentPitch()))
            stringPitch[(size_t) note.stringIndex] = note.currentPitch();
    }

    for (size_t s = 0; s < (size_t) numStrings; ++s)
    {
        const float a = stringPitch[s];
        const float b = displayPitch[s];

        if (a == 0.0f)
        {
            displayPitch[s] = 0.0f;
            continue;
        }

        float c = glideShare * a + (1.0f - glideShare) * b;

        if (std::abs (b - a) > jumpSemitones)
        {
            // A new note starts from the value last shown near it: of the three neighbouring
            // semitones' memories the nearest, the lower on a tie, the middle one over the upper.
            const int f = nearestSemitone (a);
            const float below = semitoneMemory[(size_t) keptInSemitoneTable (f - 1)];
            const float at = semitoneMemory[(size_t) keptInSemitoneTable (f)];
            const float above = semitoneMemory[(size_t) keptInSemitoneTable (f + 1)];
            const float nearerOfOthers = std::min (std::abs (at - a), std::abs (above - a));

            if (std::abs (below - a) <= nearerOfOthers)
                c = below;
            else if (std::abs (at - a) < std::abs (above - a))
                c = at;
            else
                c = above;
        }

        displayPitch[s] = c;
        semitoneMemory[(size_t) keptInSemitoneTable (nearestSemitone (c))] = c;
    }

    if (hasRoom())
        repaint();
}

void PolyTunerComponent::resized()
{
    const int w = getWidth();
    smallDialFont =
        juce::Font (labelFontName, (float) ((w / dialRadiusDivisor) / dialNameFontDivisor), juce::Font::plain);
    largeDialFont =
        juce::Font (labelFontName, (float) ((w / singleDialRadiusDivisor) / dialNameFontDivisor), juce::Font::plain);
}

void PolyTunerComponent::paint (juce::Graphics& g)
{
    if (! hasRoom())
        return;

    const int w = getWidth();
    if (numShownNotes == 1)
    {
        const int string = shownStrings[0];

        if (juce::isPositiveAndBelow (string, numStrings))
        {
            const int cy = (int) (w * singleDialCentreShare);
            drawDial (g, w / 2, cy, w / singleDialRadiusDivisor, displayPitch[(size_t) string], largeDialFont);
        }

        return;
    }

    for (int s = numStrings - 1; s >= 0; --s)
    {
        const float pitch = displayPitch[(size_t) s];

        for (int i = 0; i < numShownNotes; ++i)
        {
            if (shownStrings[(size_t) i] != s || pitch <= 0.0f)
                continue;

            const int cx = w / dialRadiusDivisor + ((firstDialColumn - s) * w) / dialColumns;
            const int cy = w / dialRadiusDivisor + ((numStrings - 1 - s) * getHeight()) / dialRows;
            drawDial (g, cx, cy, w / dialRadiusDivisor, pitch, smallDialFont);
        }
    }
}

const juce::String& PolyTunerComponent::nameOfNearestSemitone (float pitch) noexcept
{
    const int n = nearestSemitone (pitch);
    return semitoneNames[((n % semitonesPerOctave) + semitonesPerOctave) % semitonesPerOctave];
}

void PolyTunerComponent::drawDial (juce::Graphics& g, int cx, int cy, int r, float pitch, const juce::Font& font) const
{
    if (! std::isfinite (pitch))
        return;

    while (pitch < 0.0f)
        pitch += (float) semitonesPerOctave;

    const auto x = (float) cx;
    const auto y = (float) cy;
    const auto radius = (float) r;
    const juce::Rectangle<float> face (x - radius, y - radius, 2.0f * radius, 2.0f * radius);

    g.setColour (juce::Colour (faceColour));
    g.fillEllipse (face);
    g.setColour (juce::Colour (rimColour));
    g.drawEllipse (face, rimThickness);
    g.setColour (juce::Colour (hubColour));
    g.fillEllipse (x - dialHubShare * radius, y - dialHubShare * radius, 2.0f * dialHubShare * radius,
                   2.0f * dialHubShare * radius);

    g.setColour (juce::Colours::black);
    g.setFont (font);

    const int n = nearestSemitone (pitch);
    const float deviation = pitch - (float) n;
    const float angle = (deviation / (float) semitonesPerOctave) * -juce::MathConstants<float>::twoPi;

    {
        const juce::Graphics::ScopedSaveState turned (g);
        g.addTransform (juce::AffineTransform::rotation (angle, x, y));
        g.drawLine (x, y - radius, x, y - dialMarkInner * radius, dialMarkThickness);
        g.drawText (
            nameOfNearestSemitone (pitch),
            juce::Rectangle<int> (cx - r / 2, (int) (y - dialNameTop * radius), r, (int) (dialNameHeight * radius)),
            juce::Justification::centred, false);
    }

    for (const float offset : tickOffsetsDegrees)
    {
        const juce::Graphics::ScopedSaveState turned (g);
        g.addTransform (juce::AffineTransform::rotation (angle + juce::degreesToRadians (offset), x, y));
        g.drawLine (x, y - radius, x, y - dialTickInner * radius, dialTickThickness);
    }

    g.setColour (juce::Colour (std::abs (deviation) <= inTuneDeviation ? inTuneColour : outOfTuneColour));
    g.drawLine (x - dialPointerSpread, y - radius - dialPointerSpread, x, y - dialTickInner * radius,
                dialPointerThickness);
    g.drawLine (x + dialPointerSpread, y - radius - dialPointerSpread, x, y - dialTickInner * radius,
                dialPointerThickness);

    // The string's line, across the whole component and over the dial.
    g.setColour (juce::Colour (cy < getHeight() / 2 ? upperStringColour : lowerStringColour));
    g.fillRect (0.0f, stringLineTop * y, (float) getWidth(), stringLineHeight * y);
}
