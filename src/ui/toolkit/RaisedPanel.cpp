/*
 * Draws a bar as an outline and then a rounded fill over it; the fill's paint depends on the
 * colour's largest channel and on whether the bar is wider than high. Each branch leaves its paint
 * set on the graphics context for the shared fill at the end.
 */
#include "ui/toolkit/RaisedPanel.h"

namespace
{
const juce::Colour outlineColour { 0xff141414 };
const juce::Colour innerOutlineColour { 0xff505050 };
constexpr float outlineThickness = 1.0f;

// Darkening of the bar's far end: 1 / (1 + amount) of each channel.
constexpr float wideDarkening = 0.2f;
constexpr float tallDarkening = 0.4f;
constexpr float tallDeepDarkening = 0.9f;
} // namespace

float largestChannel (juce::Colour colour)
{
    return (float) juce::jmax (colour.getRed(), colour.getGreen(), colour.getBlue()) / 255.0f;
}

void drawRaisedPanel (juce::Graphics& g, int x, int y, int width, int height, int cornerSize, juce::Colour colour,
                      bool deepShade)
{
    const auto corner = (float) cornerSize;
    const juce::Rectangle<int> bounds (x, y, width, height);

    g.setColour (outlineColour);
    g.drawRoundedRectangle (bounds.toFloat(), corner, outlineThickness);

    // A square counts as tall.
    const bool wide = width > height;

    if (largestChannel (colour) < raisedPanelDarkBrightness)
    {
        g.setColour (innerOutlineColour);
        g.drawRoundedRectangle (juce::Rectangle<int> (x, y + 1, width, height - 1).toFloat(), corner, outlineThickness);
        g.setColour (colour);
    }
    else if (wide)
    {
        // The gradient starts at mid-height and ends a full height below the bar, so the foot gets
        // only a third of the darkening: at height 30 it runs from 15 to 60.
        g.setGradientFill (juce::ColourGradient (colour, (float) (x + width / 2), (float) (y + height / 2),
                                                 colour.darker (wideDarkening), (float) (x + width / 2),
                                                 (float) (y + 2 * height), false));
    }
    else
    {
        // Radial, with the full darkening one radius from the centre: at height 80 the centre lies
        // 10 down and the radius is 70.
        g.setGradientFill (juce::ColourGradient (colour, (float) (x + width / 2), (float) (y + height / 8),
                                                 colour.darker (deepShade ? tallDeepDarkening : tallDarkening),
                                                 (float) (x + width / 2), (float) (y + height), true));
    }

    if (wide)
        g.fillRoundedRectangle ((float) x + 0.3f, (float) y, (float) width - 0.6f, (float) height, corner);
    else
        g.fillRoundedRectangle ((float) x, (float) y + 0.3f, (float) width, (float) height - 1.3f, corner);
}
