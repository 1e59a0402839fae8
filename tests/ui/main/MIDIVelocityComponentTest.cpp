// The velocity section built directly: its knobs storing gain, tone and curve, the warning of a
// hard curve, outside changes moving the knobs only, and the graph's response and note bars on
// the sunken ground, taken from the player's frame and painted without allocating after the
// first update.

#include "ui/main/MIDIVelocityComponent.h"

#include "TrackingSectionFixture.h"
#include "engine/ControlDefinition.h"
#include "support/AllocationGuard.h"
#include "ui/main/VelocityGraph.h"
#include "ui/toolkit/SunkenPanel.h"

#include <gtest/gtest.h>

class MIDIVelocityComponentTest : public fixtures::TrackingSectionFixture
{
protected:
    MIDIVelocityComponent& make()
    {
        section = std::make_unique<MIDIVelocityComponent> (main, context);
        section->setBounds (0, 0, columnWidth, 141);
        return *section;
    }

    std::unique_ptr<MIDIVelocityComponent> section;
};

TEST_F (MIDIVelocityComponentTest, TheKnobsStoreTheirControlsAndAHardCurveWarns)
{
    auto& s = make();
    auto& curve = s.getCurveKnob();
    EXPECT_DOUBLE_EQ (curve.getMinimum(), -2.0);
    EXPECT_DOUBLE_EQ (curve.getMaximum(), 2.0);
    EXPECT_DOUBLE_EQ (curve.getInterval(), 0.25);
    EXPECT_DOUBLE_EQ (s.getGainKnob().getValue(), 50.0);
    EXPECT_FALSE (s.getWarning().isVisible());

    const struct
    {
        double value;
        bool warned;
    } cases[] = { { 1.75, true }, { 1.5, false }, { 2.0, true }, { -2.0, false } };

    for (const auto& c : cases)
    {
        curve.setValue (c.value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (fakes.controls.getValue (Controls::velocityCurve), (float) c.value);
        EXPECT_EQ (s.getWarning().isVisible(), c.warned) << c.value;
    }

    s.getGainKnob().setValue (80.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fakes.controls.getValue (Controls::velocityGain), 0.8f);
    s.getToneKnob().setValue (20.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fakes.controls.getValue (Controls::velocityTone), 0.2f);

    // graph (28, 6, 211, 36); columns a = (245 - 26 - 16) / 3 = 67 from x 30.
    EXPECT_EQ (s.getGraph().getBounds(), juce::Rectangle<int> (28, 6, 211, 36));
    EXPECT_EQ (s.getGainKnob().getBounds(), juce::Rectangle<int> (30, 70, 67, 39));
    EXPECT_EQ (s.getCurveKnob().getBounds(), juce::Rectangle<int> (164, 70, 67, 39));
    EXPECT_EQ (s.getWarning().getBounds(), juce::Rectangle<int> (164, 70, 26, 26));
    curve.setValue (2.0, juce::sendNotificationSync);
    fixtures::snapshot (s, "velocity-section-hard-curve");
}

TEST_F (MIDIVelocityComponentTest, OutsideChangesMoveTheKnobsAndLeaveTheWarning)
{
    auto& s = make();
    fakes.applier.applied.clear();

    fakes.controls.setNormalised (Controls::velocityCurve, -1, 0.75f);
    EXPECT_DOUBLE_EQ (s.getCurveKnob().getValue(), 1.0);
    EXPECT_FALSE (s.getWarning().isVisible());
    fakes.controls.setNormalised (Controls::velocityGain, -1, 0.3f);
    EXPECT_NEAR (s.getGainKnob().getValue(), 30.0, 1.0e-4);

    s.getCurveKnob().setValue (2.0, juce::sendNotificationSync);
    ASSERT_TRUE (s.getWarning().isVisible());
    fakes.controls.setNormalised (Controls::velocityCurve, -1, 0.5f);
    EXPECT_DOUBLE_EQ (s.getCurveKnob().getValue(), 0.0);
    EXPECT_TRUE (s.getWarning().isVisible()); // until the next refresh
    EXPECT_EQ (applied (Controls::velocityCurve), 3);

    s.refreshSection (false);
    EXPECT_FALSE (s.getWarning().isVisible());
}

TEST_F (MIDIVelocityComponentTest, TheGraphDrawsResponseAndSoundingNotesFromTheLowestString)
{
    fakes.player.tuning = Tuning::bassPlayed(); // 28 33 38 43: pitches 28 to 75
    fakes.player.addNote (40);
    fakes.player.addNote (80); // beyond the graph
    auto& s = make();
    s.update();

    auto& graph = s.getGraph();
    EXPECT_EQ (graph.getBasePitch(), 28);
    EXPECT_FLOAT_EQ (graph.getVelocityAt (40), 127.0f);
    EXPECT_FLOAT_EQ (graph.getVelocityAt (80), 127.0f);
    EXPECT_FLOAT_EQ (graph.getVelocityAt (41), 0.0f);

    const auto picture = fixtures::snapshot (graph, "velocity-graph");
    // w 4, margin 5: pitch 40 owns column 13 at x 57, three pixels wide.
    const juce::Colour note = VelocityGraph::lightenedForNotes (style.palette[(size_t) UiStyle::baseColourIndex]);
    EXPECT_EQ (note, juce::Colour (0xffa8a8a8));
    EXPECT_TRUE (fixtures::areaIs (picture, { 57, 8, 3, 24 }, note));
    // Gain 0.5 and a flat tone: response bars fill the lower half of the other columns.
    EXPECT_TRUE (fixtures::areaIs (picture, { 53, 20, 3, 12 }, juce::Colour (VelocityGraph::responseColour)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 9, 20, 3, 12 }, juce::Colour (VelocityGraph::responseColour)));
    EXPECT_EQ (fixtures::countPixels (picture, { 53, 6, 3, 10 }, juce::Colour (VelocityGraph::responseColour)), 0);
    // The sunken ground (corners u / 6 = 4) shows in the free columns, above the bars and at the edges.
    EXPECT_TRUE (fixtures::areaIs (picture, { 1, 4, 7, 28 }, juce::Colour (sunkenPanelColour)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 53, 1, 3, 17 }, juce::Colour (sunkenPanelColour)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 4, 0, 53, 1 }, juce::Colour (sunkenPanelTopLineColour)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 4, 35, 5, 1 }, juce::Colour (sunkenPanelBottomLineColour)));
    EXPECT_TRUE (fixtures::pixelIs (picture, { 0, 0 }, juce::Colours::transparentBlack, 40)) << "a rounded corner";

    fakes.player.busy = true;
    fakes.player.frame.notes.clear();
    s.update();
    EXPECT_FLOAT_EQ (graph.getVelocityAt (40), 127.0f); // a busy hand-off keeps the last frame
}

TEST_F (MIDIVelocityComponentTest, UpdatesAfterTheFirstAllocateNothing)
{
    auto& s = make();
    auto& graph = s.getGraph();
    juce::Image picture (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    juce::Graphics g (picture);
    const auto paintAllocations = [&graph, &g] {
        AllocationGuard guard;
        graph.paint (g);
        return guard.allocations();
    };

    s.update();
    graph.paint (g);
    EXPECT_EQ (paintAllocations(), 0) << "the ground and the response";

    for (int pitch = 40; pitch < 46; ++pitch)
        fakes.player.addNote (pitch);

    s.update();
    graph.paint (g);
    fakes.player.velocity = 100.0f; // the same six notes, played softer: the table changes

    {
        AllocationGuard guard;
        EXPECT_TRUE (graph.takeFrame());
        EXPECT_EQ (guard.allocations(), 0) << "copying a frame of six notes";
    }

    EXPECT_FLOAT_EQ (graph.getVelocityAt (45), 100.0f);
    EXPECT_EQ (paintAllocations(), 0) << "the ground, the response and the bars of six notes";
}
