#pragma once

// The waveform strip: one thin vertical bar per engine display frame, the newest at the right edge
// and older ones to its left, as tall as the input level and tinted by how bright the tracked notes
// sounded (a silent frame grey, bright notes a lighter, more saturated shade of the style's
// palette hue). It keeps the newest ringSize frames in two rings; a strip wider than the ring shows
// the ring again from the left. It takes no clicks.
//
// Reads: the style's palette and what the waveform editor pushes; asks nothing of the program.
// Message thread only.

#include "ui/toolkit/UiStyle.h"

#include <array>

class WaveDisplay : public juce::Component
{
public:
    /** How many frames the strip keeps. */
    static constexpr int ringSize = 1024;

    /** The palette entry whose hue the bars take. */
    static constexpr int barPaletteIndex = 4;

    /** The style is not owned and must outlive the display. */
    explicit WaveDisplay (UiStyle& style);

    /** Writes one frame's input level and note brightness (each kept within 0 to 1) and moves on. */
    void push (float level, float brightness) noexcept;

    /** The bar colour of a frame whose notes sound this bright. */
    juce::Colour barColour (float brightness) const noexcept;

    void paint (juce::Graphics& g) override;

private:
    UiStyle* style;
    std::array<float, ringSize> levels {};
    std::array<float, ringSize> brightnesses {};
    int writeIndex = 0; // the next entry of both rings to write

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveDisplay)
};
