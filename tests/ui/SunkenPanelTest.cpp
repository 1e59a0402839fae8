// The sunken panel: a rounded fill, darker when highlighted, with a dark top line and a light bottom
// line between the corners; the fifth number is the corner size.

#include "ui/toolkit/SunkenPanel.h"

#include "support/UiRig.h"

#include <gtest/gtest.h>

namespace
{
// The picture is 20 pixels larger than the panel in both directions and the panel starts at (10,
// 10), so a margin of 10 stays clear on every side to show anything drawn outside.
juce::Image drawPanel (int width, int height, int cornerSize, bool highlighted, const juce::String& name)
{
    juce::Image picture (juce::Image::ARGB, width + 20, height + 20, true);
    {
        // The inner scope ends the Graphics before the picture is kept and returned, so no context
        // is still open on the image by then.
        juce::Graphics g (picture);
        drawSunkenPanel (g, 10, 10, width, height, cornerSize, highlighted);
    }
    fixtures::keepPicture (picture, name);
    return picture;
}
} // namespace

TEST (SunkenPanel, FillsByHighlightAndLinesTheEdgesBetweenTheCorners)
{
    const struct
    {
        bool highlighted;
        juce::uint32 fill;
    } cases[] = { { true, sunkenPanelHighlightedColour }, { false, sunkenPanelColour } };

    for (const auto& c : cases)
    {
        const auto picture =
            drawPanel (100, 20, 3, c.highlighted, c.highlighted ? "sunken-panel-highlighted" : "sunken-panel");
        // The panel covers x 10 to 109 and y 10 to 29. Corners of 3 leave 100 - 2 * 3 = 94 columns
        // from x 13, and rows 11 to 28 lie between the two lines.
        EXPECT_TRUE (fixtures::areaIs (picture, { 13, 11, 94, 18 }, juce::Colour (c.fill)));
        EXPECT_TRUE (fixtures::areaIs (picture, { 13, 10, 94, 1 }, juce::Colour (sunkenPanelTopLineColour)));
        EXPECT_TRUE (fixtures::areaIs (picture, { 13, 29, 94, 1 }, juce::Colour (sunkenPanelBottomLineColour)));
        EXPECT_LT (picture.getPixelAt (10, 10).getAlpha(), 255) << "a rounded corner";
        EXPECT_TRUE (fixtures::pixelIs (picture, { 9, 20 }, juce::Colours::transparentBlack)) << "nothing outside";
    }
}

TEST (SunkenPanel, CornersThatMeetLeaveOutTheLines)
{
    // Two corners of 5 use up the whole width of 10, so 10 - 2 * 5 = 0 pixels remain for either
    // line. The bottom row is 10 + 40 - 1 = 49.
    const auto picture = drawPanel (10, 40, 5, true, "sunken-panel-narrow");
    EXPECT_EQ (fixtures::countPixels (picture, { 10, 10, 10, 1 }, juce::Colour (sunkenPanelTopLineColour)), 0);
    EXPECT_EQ (fixtures::countPixels (picture, { 10, 49, 10, 1 }, juce::Colour (sunkenPanelBottomLineColour)), 0);
    EXPECT_TRUE (fixtures::pixelIs (picture, { 15, 30 }, juce::Colour (sunkenPanelHighlightedColour)));
}
