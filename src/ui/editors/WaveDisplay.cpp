/*
 * Draws a scrolling bar strip from two rings that share one write index: push() overwrites the
 * oldest entry, and paint() walks back from the index, one entry per pixel.
 */
#include "ui/editors/WaveDisplay.h"

#include <cmath>

namespace
{
/** A silent frame's bar brightness, and how much a note's brightness adds to it. */
constexpr float silentBarBrightness = 0.3f;
constexpr float brightnessDivisor = 2.5f;

/** A frame's value within 0 to 1; anything not a number counts as 0. */
float waveUnitRange (float value) noexcept
{
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
}
} // namespace

WaveDisplay::WaveDisplay (UiStyle& styleToUse)
    : style (&styleToUse)
{
    setInterceptsMouseClicks (false, false);
}

void WaveDisplay::push (float level, float brightness) noexcept
{
    levels[(size_t) writeIndex] = waveUnitRange (level);
    brightnesses[(size_t) writeIndex] = waveUnitRange (brightness);
    writeIndex = (writeIndex + 1) % ringSize;
}

juce::Colour WaveDisplay::barColour (float brightness) const noexcept
{
    // Brightness 0 gives saturation 0 and brightness 0.3, a grey; brightness 1 gives 0.5 and 1 /
    // 2.5 + 0.3 = 0.7.
    const auto base = style->palette[(size_t) barPaletteIndex];
    return juce::Colour (base.getHue(), 0.5f * brightness, base.getBrightness(), base.getFloatAlpha())
        .withBrightness (brightness / brightnessDivisor + silentBarBrightness);
}

void WaveDisplay::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const auto h = (float) getHeight();

    for (int i = 0; i < w; ++i)
    {
        // Adding ringSize keeps the entry from going negative: index 2 and i = 5 give -3, so entry
        // 1021. The newest frame is at i = 1, since the bar of i = 0 starts at x = w, outside the
        // strip.
        const auto entry = (size_t) (((writeIndex - i) % ringSize + ringSize) % ringSize);
        const float a = h * levels[entry];

        if (a <= 0.0f)
            continue;

        g.setColour (barColour (brightnesses[entry]));
        // The bar reaches as far above the middle as below it, so a level of 0.5 already fills the
        // height.
        g.fillRect (juce::Rectangle<float> ((float) (w - i), h / 2.0f - a, 1.0f, 2.0f * a));
    }
}
