/*
 * Draws the fill first and the edge lines over it, so that the lines stay visible.
 */
#include "ui/toolkit/SunkenPanel.h"

void drawSunkenPanel (juce::Graphics& g, int x, int y, int width, int height, int cornerSize, bool highlighted)
{
    g.setColour (juce::Colour (highlighted ? sunkenPanelHighlightedColour : sunkenPanelColour));
    g.fillRoundedRectangle (juce::Rectangle<int> (x, y, width, height).toFloat(), (float) cornerSize);

    // A width of 20 with corners of 10 leaves a length of 0, so only the fill is drawn.
    if (x + cornerSize >= x + width - cornerSize)
        return;

    const int length = width - 2 * cornerSize;
    g.setColour (juce::Colour (sunkenPanelTopLineColour));
    g.fillRect (x + cornerSize, y, length, 1);
    g.setColour (juce::Colour (sunkenPanelBottomLineColour));
    g.fillRect (x + cornerSize, y + height - 1, length, 1);
}
