// The CPU area: the label and the display in their places, the meter's bars in the average and
// peak colours, and the warning with the alarm colour only for a peak above 0.95.

#include "ui/main/TopRightComponent.h"

#include "support/UiContextFixture.h"

#include <gtest/gtest.h>

// Builds the CPU area directly, without a window, at the size its expected bounds are worked out
// for. Loads are put into the fake host and reach the meter only through `showLoads()`, after
// which the tests read colours, bounds, the warning's visibility and pixels.
class TopRightComponentTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        style.setUnitSize (26);
        area = std::make_unique<TopRightComponent> (context);
        area->setBounds (0, 0, 253, 62);
    }

    /** The loads, sampled by the panel's update. */
    void showLoads (float average, float peak)
    {
        // Both values have to be in the fake host before `update()`, which is where the area
        // samples them.
        fakes.host.averageLoad = average;
        fakes.host.peakLoad = peak;
        area->update();
    }

    std::unique_ptr<TopRightComponent> area;
};

TEST_F (TopRightComponentTest, PlacesTheLabelTheMeterAndTheWarning)
{
    auto& cpu = area->getCpu();
    EXPECT_EQ (area->getCpuLabel().getBounds(), juce::Rectangle<int> (89, 34, 78, 26));
    EXPECT_EQ (area->getCpuLabel().getText(), "CPU");
    EXPECT_EQ (area->getCpuLabel().getJustificationType(), juce::Justification::centredRight);
    // The display's bounds are in the area's coordinates, while the meter's and the warning's are
    // relative to the display.
    EXPECT_EQ (cpu.getBounds(), juce::Rectangle<int> (177, 34, 65, 26));
    EXPECT_EQ (cpu.getMeter().getBounds(), juce::Rectangle<int> (0, 6, 65, 13));
    EXPECT_EQ (cpu.getWarning().getBounds(), juce::Rectangle<int> (6, 0, 26, 26));
    EXPECT_EQ (area->getNumRows(), 2);
    EXPECT_TRUE (area->isOpaque());
}

TEST_F (TopRightComponentTest, DrawsThePeakInADarkerShadeBehindTheAverage)
{
    showLoads (0.3f, 0.7f);
    auto& meter = area->getCpu().getMeter();
    // Bar 0 is the average and bar 1 the peak.
    EXPECT_EQ (meter.getColour (0, 0.3f), juce::Colour (0xff868686));
    EXPECT_EQ (meter.getColour (1, 0.7f), juce::Colour (0xff5f5f5f));

    const auto picture = fixtures::snapshot (*area, "cpu-area");
    // Moves the meter's bounds into the picture's coordinates: with the display at (177, 34) and
    // the meter at (0, 6) in it, the meter starts at (177, 40).
    const auto meterArea = meter.getBounds() + area->getCpu().getPosition();
    const auto averageBar = meter.getBarBounds (0) + meterArea.getPosition();
    // The average covers the left of the peak's bar, so that width and 2 pixels more are cut off,
    // leaving a strip where only the peak's colour shows.
    const auto peakOnly =
        meter.getBarBounds (1).withTrimmedLeft (meter.getBarBounds (0).getWidth() + 2) + meterArea.getPosition();
    EXPECT_GT (fixtures::countPixels (picture, averageBar, juce::Colour (0xff868686)), 10);
    EXPECT_GT (fixtures::countPixels (picture, peakOnly, juce::Colour (0xff5f5f5f)), 10);
    EXPECT_FALSE (area->getCpu().getWarning().isVisible());
}

TEST_F (TopRightComponentTest, WarnsOnlyAboveTheLimit)
{
    struct Case
    {
        float peak;
        bool warns;
    };

    // The limit itself, 0.95, does not warn, and 0.951 does.
    for (const auto& c : { Case { 0.95f, false }, Case { 0.951f, true }, Case { 1.0f, true }, Case { 0.5f, false } })
    {
        SCOPED_TRACE (c.peak);
        // A new area for each case, so that a warning left by 1.0 cannot carry over into 0.5.
        SetUp();
        showLoads (0.2f, c.peak);
        auto& meter = area->getCpu().getMeter();
        EXPECT_EQ (area->getCpu().getWarning().isVisible(), c.warns);
        EXPECT_EQ (meter.getColour (1, meter.getLevel (1)),
                   c.warns ? juce::Colour (0xffee8434) : juce::Colour (0xff5f5f5f));
    }

    // The area is still that of the last case, with its peak of 0.5 and no warning, so this also
    // shows the warning appearing on an area already in use.
    showLoads (0.2f, 0.951f);
    const auto picture = fixtures::snapshot (*area, "cpu-area-warning");
    EXPECT_GT (fixtures::countPixels (picture, area->getCpu().getMeter().getBounds() + area->getCpu().getPosition(),
                                      juce::Colour (0xffee8434)),
               10);
}
