/*
 * Draws two layers of bars over a ground prepared in advance. prepareResponse() fills the grey
 * bars' table and sets basePitch, takeFrame() fills the velocity table, and paint() only reads
 * them. The velocity table is indexed by absolute pitch and the response by column, so basePitch +
 * k links the two. takeFrame() does not repaint; its result tells the caller whether to.
 */
#include "ui/main/VelocityGraph.h"

#include "ui/bridge/ControlBinding.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/SunkenPanel.h"
#include "ui/toolkit/UiStyle.h"

#include <cmath>

VelocityGraph::VelocityGraph (MainWindow& mainToUse, const UiContext& contextToUse)
    : main (mainToUse),
      context (contextToUse)
{
    setOpaque (false);
    prepareResponse();
}

void VelocityGraph::prepareResponse()
{
    auto& player = context.getPlayer();
    const auto tuning = player.getTuning();
    // The capo raises the open string, so 40 with a capo of 2 gives 42; the mask keeps the sum
    // within 0 to 255.
    basePitch = (tuning.pitches[0] + tuning.capo) & 0xff;
    const auto gain = context.getControls().getValue (Controls::velocityGain);

    for (int k = 0; k < numPitches; ++k)
        response[(size_t) k] = gain * player.getVelocityToneFactor (basePitch + k);

    repaint();
}

bool VelocityGraph::takeFrame()
{
    auto& player = context.getPlayer();
    if (! player.copyRecognitionFrame (frame))
        return false;

    // Starts from zeros, so a note missing from the new frame loses its bar.
    std::array<float, numVelocityPitches> taken {};

    for (const auto& note : frame.notes)
    {
        const auto v = juce::jlimit (0.0f, 127.0f, player.computeVelocity (note.pitch, note.levelHistory.latest()));
        // Rounds to the nearest semitone: 64.4 gives 64 and 64.5 gives 65. If two notes round to
        // one pitch, the later in the list wins.
        const auto pitch = (int) std::floor (note.currentPitch() + 0.5f);

        if (pitch >= 0 && pitch < numVelocityPitches)
            taken[(size_t) pitch] = v;
    }

    if (taken == velocities)
        return false;

    velocities = taken;
    return true;
}

float VelocityGraph::getVelocityAt (int pitch) const noexcept
{
    return pitch >= 0 && pitch < numVelocityPitches ? velocities[(size_t) pitch] : 0.0f;
}

juce::Colour VelocityGraph::lightenedForNotes (juce::Colour plain)
{
    // Shrinks each channel's distance to white: 0 becomes 72, 100 becomes 144 and 255 stays 255.
    const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) * noteLightening); };
    return juce::Colour (lighten (plain.getRed()), lighten (plain.getGreen()), lighten (plain.getBlue()),
                         plain.getAlpha());
}

void VelocityGraph::resized()
{
    // Cleared before the size check, so an empty graph keeps no ground of its former size.
    ground.clear();
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    juce::Image panel (juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        // The inner scope ends the Graphics, and with it the drawing, before the image is read.
        juce::Graphics g (panel);
        drawSunkenPanel (g, 0, 0, getWidth(), getHeight(), main.getRowHeight() / 6, false);
    }
    ground.take (panel);
}

void VelocityGraph::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const auto height = (float) getHeight();

    ground.drawAt (g, 0, 0);

    // Example: a width of 520 gives columns of 10 and a margin of 10, so the first bar starts at
    // 20 and is 9 wide, leaving a gap of one pixel.
    const int w = width / numColumns;
    const int margin = (width - numColumns * w) / 2;

    g.setColour (juce::Colour (responseColour));
    for (int k = 0; k < numPitches; ++k)
    {
        const auto top = (int) ((1.0f - response[(size_t) k]) * height);
        g.fillRect (margin + (k + 1) * w, top, w - 1, getHeight() - top);
    }

    g.setColour (lightenedForNotes (main.getStyle().palette[(size_t) UiStyle::baseColourIndex]));
    for (int k = 0; k < numPitches; ++k)
    {
        const auto v = getVelocityAt (basePitch + k);
        if (v <= 0.0f)
            continue;

        // Full velocity reaches the top: 127 gives 0, and 63.5 at a height of 100 gives 50.
        const auto top = (int) ((127.0f - v) / 127.0f * height);
        g.fillRect (margin + (k + 1) * w, top, w - 1, getHeight() - top);
    }
}
