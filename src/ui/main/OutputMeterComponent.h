#pragma once

// The tall level meter of an output section: one bar for the instrument channel, the instrument's
// own (amp) channel or the mix, in the section's palette colour dimmed by the style's shade
// (x 1 / (1 + shade), channels truncated) and in the clipping colour (palette entry 8) at full
// scale. The mixer's meter shows its level on both channels, the others leave the second empty.
// The levels come from the player's display snapshot, read once per update(): while the render
// thread hands them over, the meter keeps the reading it has.
//
// Message thread only; it never waits for the render thread and allocates nothing per update.

#include "model/OutputLevels.h"
#include "ui/bridge/UiContext.h"
#include "ui/editors/CorvMeterComponent.h"

class OutputMeterComponent : public CorvMeterComponent
{
public:
    /** What a meter shows: its channel, its bar's palette entry below full scale and whether the
        second bar repeats the first. */
    struct Look
    {
        OutputChannel channel;
        int paletteIndex;
        bool bothChannels;
    };

    /** The player is borrowed and must outlive the meter. */
    OutputMeterComponent (UiStyle& style, UiContext::Player& player, Look look);

    /** Reads the levels, then lets the base decide on a repaint. */
    void update() override;

protected:
    float getValue (int channel) override;
    juce::Colour getColour (int channel, float level) override;

private:
    UiContext::Player& player;
    const Look look;
    OutputLevels latest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputMeterComponent)
};
