// The level meter: bars from the left when wide and from the bottom when tall, channel 0 over
// channel 1, the sunken panel beneath; repaints only for moves above 0.05 unless asked; and the
// scripted meter's orange full bar and dark blue lower one.

#include "ui/editors/CorvMeterComponent.h"

#include "support/UiContextFixture.h"
#include "ui/editors/ScriptedMeterComponent.h"
#include "ui/toolkit/SunkenPanel.h"

#include <gtest/gtest.h>

namespace
{
// Feeds meters with chosen levels and checks the bar rectangles and the painted pixels. A subclass
// supplies values and colours; update() pulls the values through its overrides and takes a level
// over when it has moved far enough from the one shown or a repaint is asked. The scripted meter
// takes its level from a module parameter instead. Tests therefore set size and values first, call
// update(), and then look at bars or picture.
const juce::Colour channel0Colour { 0xffcc2222 };
const juce::Colour channel1Colour { 0xff22cc22 };

/** Shows the values it is given; counts the times it took new levels. */
class TestMeter : public CorvMeterComponent
{
public:
    using CorvMeterComponent::CorvMeterComponent;

    float values[2] {};
    bool alwaysRepaint = false;
    int changes = 0;

protected:
    float getValue (int channel) override { return values[channel]; }
    // The level is ignored, so a pixel's colour tells which channel painted it.
    juce::Colour getColour (int channel, float) override { return channel == 0 ? channel0Colour : channel1Colour; }
    bool needsRepaint() override { return alwaysRepaint; }
    void valuesChanged() override { ++changes; }
};
} // namespace

class CorvMeterComponentTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override { style.fillPalette(); }

    TestMeter meter { style };
};

TEST_F (CorvMeterComponentTest, BarsGrowFromTheLeftWhenWideAndFromTheBottomWhenTall)
{
    const struct
    {
        int width, height;
        float level0, level1;
        // At 100 by 20 a full bar is 94 long: 0.5 gives 47, 0.25 gives 23.5 and so 24, 0.4 gives
        // 37.6 and so 38. A level of 0 gives an empty rectangle.
        juce::Rectangle<int> bar0, bar1;
    } cases[] = {
        { 100, 20, 0.5f, 0.25f, { 3, 1, 47, 18 }, { 3, 1, 24, 18 } },
        { 20, 100, 1.0f, 0.0f, { 2, 2, 16, 98 }, {} },
        { 20, 100, 2.0f, 0.0f, { 2, 2, 16, 98 }, {} }, // above 1: a full bar, no more
        { 100, 20, 0.0f, 0.4f, {}, { 3, 1, 38, 18 } },
    };

    for (const auto& c : cases)
    {
        // A new meter for each case, so no level shown before can hold back a small move.
        TestMeter m (style);
        m.setSize (c.width, c.height);
        m.values[0] = c.level0;
        m.values[1] = c.level1;
        m.update();
        EXPECT_EQ (m.getBarBounds (0), c.bar0) << c.width << "x" << c.height << " at " << c.level0;
        EXPECT_EQ (m.getBarBounds (1), c.bar1) << c.width << "x" << c.height << " at " << c.level1;
    }
}

TEST_F (CorvMeterComponentTest, DrawsTheSunkenPanelThenChannelOneThenChannelZero)
{
    meter.setSize (100, 20);
    meter.values[0] = 0.25f;
    meter.values[1] = 0.5f;
    meter.update();

    const auto picture = fixtures::snapshot (meter, "meter-two-channels");
    // The bars span x 3 to 27 and 3 to 50. Left of 27 both were painted and channel 0 wins, 30 to
    // 45 is channel 1 alone, and from 60 on the panel shows.
    EXPECT_TRUE (fixtures::areaIs (picture, { 6, 4, 18, 12 }, channel0Colour)) << "channel 0 on top";
    EXPECT_TRUE (fixtures::areaIs (picture, { 30, 4, 15, 12 }, channel1Colour)) << "channel 1 where it is longer";
    EXPECT_TRUE (fixtures::areaIs (picture, { 60, 4, 30, 12 }, juce::Colour (sunkenPanelHighlightedColour)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 60, 0, 30, 1 }, juce::Colour (sunkenPanelTopLineColour)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 60, 19, 30, 1 }, juce::Colour (sunkenPanelBottomLineColour)));

    TestMeter tall (style);
    tall.setSize (20, 100);
    tall.values[0] = 1.0f;
    tall.update();
    const auto full = fixtures::snapshot (tall, "meter-tall-full");
    EXPECT_TRUE (fixtures::areaIs (full, { 5, 5, 10, 90 }, channel0Colour));
    EXPECT_TRUE (fixtures::pixelIs (full, { 0, 50 }, juce::Colour (sunkenPanelHighlightedColour)));
}

TEST_F (CorvMeterComponentTest, MovesOfAtMostOneTwentiethAreNotShownUnlessARepaintIsAsked)
{
    meter.setSize (100, 20);

    const struct
    {
        float value;
        bool always;
        int changes;
        float shown;
    } steps[] = {
        { 0.50f, false, 1, 0.50f }, { 0.54f, false, 1, 0.50f }, { 0.56f, false, 2, 0.56f },
        { 0.56f, false, 2, 0.56f }, { 0.56f, true, 3, 0.56f },  { 0.56f, true, 4, 0.56f },
    };

    // The steps share one meter and depend on their order. The comparison is with the level shown,
    // not the last one read: 0.54 is 0.04 from 0.50 and is dropped, 0.56 is 0.06 from 0.50 and is
    // taken, though only 0.02 from 0.54.
    for (const auto& s : steps)
    {
        meter.values[0] = s.value;
        meter.alwaysRepaint = s.always;
        meter.update();
        EXPECT_EQ (meter.changes, s.changes) << s.value;
        EXPECT_FLOAT_EQ (meter.getLevel (0), s.shown) << s.value;
    }
}

TEST_F (CorvMeterComponentTest, AScriptedMeterIsOrangeWhenFullAndDarkBlueBelow)
{
    auto* module = new fixtures::NamedModule ("Script", EditorKind::scriptedEffect);
    module->parameters = { 0.2, 1.0 };
    module->names = { "Gain", "Output" };
    fakes.rack.put (11, module);

    ScriptedMeterComponent scripted (context, 11, 1);
    scripted.setSize (100, 20);
    scripted.update();
    EXPECT_FLOAT_EQ (scripted.getLevel (0), 1.0f);
    // The one parameter drives channel 0 alone; channel 1 stays at 0.
    EXPECT_FLOAT_EQ (scripted.getLevel (1), 0.0f);
    const auto full = fixtures::snapshot (scripted, "scripted-meter-full");
    EXPECT_TRUE (fixtures::areaIs (full, { 10, 5, 80, 10 }, juce::Colour (0xffee8434)));

    module->parameters[1] = 0.99;
    scripted.setSize (100, 20);
    scripted.update();
    EXPECT_EQ (scripted.getLevel (0), 1.0f) << "a move of 0.01 is not shown";
    // The first meter still shows 1.0, so a new one is needed for the colour below full: it starts
    // from 0 and takes 0.99 over.
    ScriptedMeterComponent fresh (context, 11, 1);
    fresh.setSize (100, 20);
    fresh.update();
    const auto below = fixtures::snapshot (fresh, "scripted-meter-below");
    EXPECT_TRUE (fixtures::areaIs (below, { 10, 5, 80, 10 }, juce::Colour (0xff19488c)));

    ScriptedMeterComponent beyond (context, 11, 5);
    ScriptedMeterComponent empty (context, 3, 0);
    beyond.update();
    empty.update();
    EXPECT_EQ (beyond.getLevel (0), 0.0f) << "a parameter the module does not have";
    EXPECT_EQ (empty.getLevel (0), 0.0f) << "an empty slot";

    // With the rack's reference gone, the meter's own is what keeps the module in existence for
    // this update() and the comparison after it.
    fakes.rack.put (11, nullptr);
    scripted.update();
    EXPECT_EQ (scripted.getProcessor(), module) << "the meter keeps its module alive";
}
