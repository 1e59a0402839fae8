#pragma once

// The tracking section's input meter: one bar, the square root of the player's decaying input
// peak, in the style's plain colour while notes are recognised, dimmed to 20/37 of it while the
// last recognition frame holds none, and in the clipping colour (palette entry 8) at full scale.
// It repaints whenever the player changes between silence and a recognised note, also when the
// level stays.
//
// Message thread only; the two values it reads are atomics the render thread writes.

#include "ui/bridge/UiContext.h"
#include "ui/editors/CorvMeterComponent.h"

class NoiseGateMeterComponent : public CorvMeterComponent
{
public:
    /** The palette entry of a bar at full scale. */
    static constexpr int clipPaletteIndex = 8;

    /** How much darker the bar is while no note is recognised. */
    static constexpr float silenceDimming = 20.0f / 37.0f;

    /** The player is borrowed and must outlive the meter. */
    NoiseGateMeterComponent (UiStyle& style, UiContext::Player& player);

    /** The plain bar colour dimmed as while no note is recognised (channels truncated). */
    static juce::Colour dimmed (juce::Colour colour);

    /** Reads whether a note is recognised, then samples the level (CorvMeterComponent). */
    void update() override;

protected:
    float getValue (int channel) override;
    juce::Colour getColour (int channel, float level) override;
    bool needsRepaint() override;

private:
    bool isSilent() { return player.getRecognisedNoteCount() == 0; }

    UiContext::Player& player;
    bool silentNow = true;   // read at the start of the update
    bool silentShown = true; // what the bar's colour shows

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseGateMeterComponent)
};
