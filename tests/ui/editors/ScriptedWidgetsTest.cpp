// Module-drawn editors: the command reader's limits on hostile records, the widgets a record lays
// out (knob, slider with its thumb and track, meter, label, nested panels), the drawing, and the
// editor's width.

#include "ui/editors/ScriptedNHXComponent.h"

#include "effects/native/DeepEQEffect.h"
#include "effects/native/NativeModuleLoader.h"
#include "effects/native/ScriptedEffect.h"
#include "model/EditorCommandReader.h"
#include "support/FakeMainWindow.h"
#include "support/NativeTestModules.h"
#include "support/UiContextFixture.h"
#include "ui/editors/ScriptedKnobComponent.h"
#include "ui/editors/ScriptedMeterComponent.h"
#include "ui/editors/ScriptedPluginComponent.h"
#include "ui/editors/ScriptedSliderComponent.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Takes the claimed length apart from the bytes, so that a record can claim more than it holds, or
// a negative number. Bytes beyond the capacity are dropped and the length is stored unchecked.
CustomEditorCommands recordOf (const std::vector<int>& bytes, int length)
{
    CustomEditorCommands record;

    for (size_t i = 0; i < bytes.size() && i < (size_t) CustomEditorCommands::capacity; ++i)
        record.bytes[i] = (int8_t) bytes[i];

    record.length = length;
    return record;
}

// The consistent case, in which the claimed length is the number of bytes given.
CustomEditorCommands recordOf (const std::vector<int>& bytes)
{
    return recordOf (bytes, (int) bytes.size());
}

/** A scripted effect of the test's records: parameters named and valued by the test. */
class DrawnModule : public fixtures::NamedModule
{
public:
    // The parameter values differ from each other, so a widget bound to the wrong index shows the
    // wrong value.
    DrawnModule()
        : NamedModule ("Drawn", EditorKind::scriptedEffect)
    {
        names = { "Dry_Wet_Mix", "Gain", "Level" };
        parameters = { 0.25, 0.5, 1.0 };
    }

    bool createCustomEditor (int editorNumber, CustomEditorCommands* commands) override
    {
        // Counts every request, including one that finds no record, so a test can tell whether a
        // resize asked for a layout at all.
        ++layouts;
        return fill (layoutRecords, editorNumber, commands);
    }

    bool paintCustomEditor (int editorNumber, CustomEditorCommands* commands) override
    {
        return fill (paintRecords, editorNumber, commands);
    }

    int getEditorWidth (int) override { return width; }

    // Two decimals, so a value of 0.75 reads "0.75" in a knob's label.
    juce::String getParameterText (int index) override { return juce::String (getParameter (index), 2); }

    std::map<int, std::vector<int>> layoutRecords, paintRecords; // by editor number
    int width = 16; // what a scripted effect answers without a "GetEditorWidth" entry
    int layouts = 0;

private:
    // Without a record it returns false and leaves the caller's commands untouched. An empty
    // record is different: it returns true with a length of 0.
    static bool fill (const std::map<int, std::vector<int>>& records, int editorNumber, CustomEditorCommands* commands)
    {
        const auto found = records.find (editorNumber);

        if (found == records.end())
            return false;

        *commands = recordOf (found->second);
        return true;
    }
};
} // namespace

TEST (EditorCommandReader, HostileRecordsAreReadOnlyAsFarAsTheyHoldTogether)
{
    // A knob takes six bytes: the command 22, the parameter's index, then x, y, width and height.
    const std::vector<int> knob { 22, 0, 1, 2, 3, 4 };
    std::vector<int> overrun;

    // Adds whole knobs only, as many as fit the capacity. The 166 expected below take 166 * 6 =
    // 996 bytes.
    for (int i = 0; i + 6 <= CustomEditorCommands::capacity; i += 6)
        overrun.insert (overrun.end(), knob.begin(), knob.end());

    // The zeros are no commands and are skipped one by one up to the label at the end, which
    // claims 200 characters and has eight.
    std::vector<int> labelPastEnd (990, 0);
    labelPastEnd.insert (labelPastEnd.end(), { 21, 200, 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z' });

    // Each row gives the number of widgets that must survive. In the cut-off row, command 24 needs
    // six values and has three, so it is dropped while the knob before it stays. In the last row
    // 7, -1 and 99 are passed over and the meter after them is still found.
    const struct
    {
        const char* name;
        CustomEditorCommands record;
        size_t widgets;
    } cases[] = {
        { "a knob", recordOf (knob), 1 },
        { "a length past the capacity reads the capacity", recordOf (overrun, 5000), 166 },
        { "a negative length reads nothing", recordOf (knob, -3), 0 },
        { "a label length above 127 (negative as a signed byte) ends the reading",
          recordOf ({ 22, 0, 0, 0, 6, 8, 21, 200, 'a', 0, 0, 1, 1 }), 1 },
        { "a label running past the end", recordOf (labelPastEnd), 0 },
        { "a label of 127 characters", recordOf ([] {
              std::vector<int> bytes { 21, 127 };
              // Two bytes for the command and the length, then 127 characters. That is the
              // greatest length a signed byte can hold, so it is the last one accepted.
              bytes.resize (2 + 127, 'x');
              bytes.insert (bytes.end(), { 0, 0, 4, 1 });
              return bytes;
          }()),
          1 },
        { "a command cut off by the length is dropped", recordOf ({ 22, 0, 0, 0, 6, 8, 24, 1, 2, 6 }), 1 },
        { "unknown bytes are skipped one at a time", recordOf ({ 7, -1, 99, 23, 2, 0, 0, 1, 1 }), 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorCommandReader::readLayout (c.record).size(), c.widgets) << c.name;

    // A label is the command 21, a length, that many characters, then x, y, width and height.
    const auto label = EditorCommandReader::readLayout (recordOf ({ 21, 2, 0xe9, 'a', 1, 2, 3, 4 }));
    ASSERT_EQ (label.size(), 1u);
    // The byte 0xe9 becomes two bytes in UTF-8. The literal is split because an "a" directly after
    // \xa9 would be read as another hex digit.
    EXPECT_EQ (label[0].text, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"
                                                                    "a")))
        << "ISO 8859-1 text";
    EXPECT_EQ (juce::Rectangle<int> (label[0].x, label[0].y, label[0].width, label[0].height),
               juce::Rectangle<int> (1, 2, 3, 4));

    // The first command is complete with its four values. The second, 11, also needs four but only
    // three are left.
    const auto shapes = EditorCommandReader::readDrawing (recordOf ({ 13, 0, 0, 100, -50, 11, 1, 2, 3 }));
    ASSERT_EQ (shapes.size(), 1u) << "the cut-off rectangle is dropped";
    EXPECT_EQ (shapes[0].values[3], -50) << "values are signed bytes";
}

// Uses a unit of 24 pixels, so the half units in which records give places and sizes are 12 pixels
// each.
class ScriptedWidgetsTest : public fixtures::UiContextFixture
{
protected:
    static constexpr int slot = 7;

    void SetUp() override
    {
        style.fillPalette();
        style.setUnitSize (24);
        fakes.rack.put (slot, module);
    }

    // Held by the test as well, so the module can still be changed and read after the slot has
    // been given another module or none.
    juce::ReferenceCountedObjectPtr<DrawnModule> module { new DrawnModule() };
    fixtures::FakeMainWindow main { style, 1000, 667, 24 };
};

TEST_F (ScriptedWidgetsTest, AKnobRecordMakesAKnobOverItsParameterInHalfUnits)
{
    module->layoutRecords[0] = { 22, 0, 0, 0, 6, 8 };
    ScriptedPluginComponent panel (context, slot, 0);
    panel.setSize (300, 200);

    ASSERT_EQ (panel.getWidgets().size(), 1u);
    // The panel's map goes from a child component to a number, which for a knob is its parameter's
    // index.
    const auto [child, number] = *panel.getWidgets().begin();
    auto* knob = dynamic_cast<ScriptedKnobComponent*> (child);
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (number, 0);
    // Six by eight half units: 6 * 12 = 72 and 8 * 12 = 96.
    EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (0, 0, 72, 96));
    EXPECT_EQ (knob->getNameLabel().getText(), "Dry Wet Mix") << "underscores shown as blanks";
    EXPECT_EQ (knob->getKnob().getBounds(), juce::Rectangle<int> (14, 28, 43, 43));
    EXPECT_DOUBLE_EQ (knob->getKnob().getValue(), 0.25);

    // Sent synchronously, so the module's parameter and the label's text have both changed when
    // the call returns.
    knob->getKnob().setValue (0.75, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (module->getParameter (0), 0.75);
    EXPECT_EQ (knob->getValueLabel().getText(), "0.75");

    fixtures::snapshot (panel, "scripted-knob");
}

TEST_F (ScriptedWidgetsTest, ASliderTrackSetsItsParameterFromTheTopDownAndShowsTheOther)
{
    // The first two values are parameter indices: 1 is the one the slider sets and 2 the one its
    // track shows. The place follows, 6, 0, 2, 10, or 72, 0, 24, 120 in pixels.
    module->layoutRecords[0] = { 24, 1, 2, 6, 0, 2, 10 };
    ScriptedPluginComponent panel (context, slot, 0);
    panel.setSize (300, 200);

    ASSERT_EQ (panel.getWidgets().size(), 1u);
    auto* slider = dynamic_cast<ScriptedSliderComponent*> (panel.getWidgets().begin()->first);
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getBounds(), juce::Rectangle<int> (72, 0, 24, 120));
    // Set in by 4 on every side: 24 - 8 = 16 and 120 - 8 = 112.
    EXPECT_EQ (slider->getMeter().getBounds(), juce::Rectangle<int> (4, 4, 16, 112));
    // The thumb's top moves between 0 and 103, so a value of 0.5 gives 51.5, cut to 51.
    EXPECT_EQ (slider->getThumb().getBounds(), juce::Rectangle<int> (0, 51, 24, 16)) << "at 0.5";

    // Takes a distance from the top of the track, so the value falls as the distance grows: 0
    // gives 1.0 and the full height of 112 gives 0.0.
    slider->setFromTrack (0);
    EXPECT_DOUBLE_EQ (module->getParameter (1), 1.0) << "the top";
    EXPECT_EQ (slider->getThumb().getY(), 0);
    slider->setFromTrack (slider->getMeter().getHeight());
    EXPECT_DOUBLE_EQ (module->getParameter (1), 0.0) << "the bottom";
    EXPECT_EQ (slider->getThumb().getY(), 103);
    slider->setFromTrack (-40);
    EXPECT_DOUBLE_EQ (module->getParameter (1), 1.0) << "clamped";

    // The track takes its level from the module during an update, so it must run before the level
    // is read.
    panel.update();
    EXPECT_FLOAT_EQ (slider->getMeter().getLevel (0), 1.0f) << "the track shows parameter 2";
    const auto picture = fixtures::snapshot (panel, "scripted-slider");
    EXPECT_TRUE (fixtures::pixelIs (picture, { 84, 110 }, juce::Colour (0xffee8434))) << "a full track";
}

TEST_F (ScriptedWidgetsTest, AMeterIsOrangeAtOneAndDarkBlueBelow)
{
    const struct
    {
        double value;
        juce::uint32 colour;
    } cases[] = { { 1.0, 0xffee8434 }, { 0.99, 0xff19488c } };

    // Both values fill the meter down to the tested pixel near its bottom, so the colour there
    // depends on the value alone. Even 0.99 must not turn it orange.
    for (const auto& c : cases)
    {
        module->parameters[2] = c.value;
        module->layoutRecords[0] = { 23, 2, 0, 0, 2, 10 };
        ScriptedPluginComponent panel (context, slot, 0);
        panel.setSize (100, 200);
        // Without an update the meter would not yet have the parameter's value.
        panel.update();

        auto* meter = dynamic_cast<ScriptedMeterComponent*> (panel.getWidgets().begin()->first);
        ASSERT_NE (meter, nullptr);
        EXPECT_EQ (meter->getTooltip(), "Output");
        const auto picture = fixtures::snapshot (panel, "scripted-meter-" + juce::String (c.value));
        EXPECT_TRUE (fixtures::pixelIs (picture, { 12, 110 }, juce::Colour (c.colour))) << c.value;
    }
}

TEST_F (ScriptedWidgetsTest, APaintRecordDrawsAnOrangeDiagonalFromBottomLeftToTopRight)
{
    module->layoutRecords[0] = {};
    // Command 13 is a line from 0, 0 to 100, 100 and command 11 a rectangle at 0, 0 of size 10 by
    // 10.
    module->paintRecords[0] = { 13, 0, 0, 100, 100, 11, 0, 0, 10, 10 };
    ScriptedPluginComponent panel (context, slot, 0);
    panel.setSize (100, 100);

    const auto picture = fixtures::snapshot (panel, "scripted-paint");
    const juce::Colour orange (ScriptedPluginComponent::lineColour);
    // This point and the next both lie where x + y is 99, the diagonal that rises to the right.
    // The tolerance allows for the line's softened edges.
    EXPECT_TRUE (fixtures::pixelIs (picture, { 50, 49 }, orange, 100));
    EXPECT_TRUE (fixtures::pixelIs (picture, { 90, 9 }, orange, 100));
    EXPECT_EQ (fixtures::countPixels (picture, { 0, 0, 40, 40 }, orange), 0) << "not the other diagonal";
    // The rectangle at 0, 0 lies at the top left, while the line from 0, 0 begins at the bottom
    // left, so the two commands count y from opposite edges. The test area stays a pixel inside
    // the rectangle's edge.
    EXPECT_TRUE (fixtures::areaIs (picture, { 1, 1, 8, 8 }, juce::Colour (ScriptedPluginComponent::rectangleColour)));
}

TEST_F (ScriptedWidgetsTest, NestedPanelsRunTheirOwnEditorsAndStopAtTheDepthLimit)
{
    // A label "Top" four half units wide, then command 25, a panel that runs editor 1 at 0, 2 with
    // a size of 8 by 8.
    module->layoutRecords[0] = { 21, 3, 'T', 'o', 'p', 0, 0, 4, 1, 25, 1, 0, 2, 8, 8 };
    module->layoutRecords[1] = { 25, 1, 0, 0, 8, 8 }; // a panel inside itself
    ScriptedPluginComponent panel (context, slot, 0);
    panel.setSize (200, 200);

    ASSERT_EQ (panel.getWidgets().size(), 2u);
    int depth = 0;
    const ScriptedPluginComponent* inner = &panel;

    // Goes down one nested panel per turn and ends at the first panel that holds none. Without the
    // limit on depth, editor 1 would go on containing itself.
    for (;;)
    {
        const ScriptedPluginComponent* next = nullptr;

        for (const auto& [child, number] : inner->getWidgets())
            if (auto* nested = dynamic_cast<ScriptedPluginComponent*> (child))
                next = nested;

        if (next == nullptr)
            break;

        inner = next;
        ++depth;
    }

    // The outermost panel counts as a level of its own, so one fewer is found inside it.
    EXPECT_EQ (depth, ScriptedPluginComponent::maxNestingDepth - 1);
    EXPECT_EQ (panel.getWidgets().count (panel.getChildComponent (0)), 1u);
}

TEST_F (ScriptedWidgetsTest, TheEditorIsAsWideAsTheModuleSaysOrEightUnitsWithoutAWidthEntry)
{
    module->layoutRecords[0] = { 22, 0, 0, 0, 6, 8 };
    ScriptedNHXComponent editor (context, main, slot);
    // The height of 200 has no influence here: 16 half units are 192 pixels.
    EXPECT_EQ (editor.getPreferredWidth (200), 8 * 24) << "16 half units";
    module->width = 21;
    // An odd number of half units must not be rounded: 21 * 24 / 2 is 252, whereas halving 21
    // first would give 240.
    EXPECT_EQ (editor.getPreferredWidth (200), 21 * 24 / 2);

    editor.setSize (200, 200);
    // The panel begins one unit down, below the header band.
    EXPECT_EQ (editor.getPanel().getBounds(), juce::Rectangle<int> (0, 24, 200, 200));
    const int layoutsBefore = module->layouts;
    // The limit is 2.5 * 24 = 60 pixels, so a width of 50 is below it and the panel keeps its
    // earlier size.
    editor.setSize (50, 200);
    EXPECT_EQ (module->layouts, layoutsBefore) << "below 2.5 units nothing is laid out";
    EXPECT_EQ (editor.getPanel().getWidth(), 200);

    fakes.rack.put (slot, nullptr);
    EXPECT_EQ (editor.getPreferredWidth (200), 6 * 24) << "an empty slot";
}

TEST_F (ScriptedWidgetsTest, AHostileModulesRecordsBuildOnlyTheWidgetsThatHoldTogether)
{
    const struct
    {
        unsigned misdeed;
        size_t widgets;
    } cases[] = {
        { 0, 1 },                                                       // one knob
        { fixtures::panelOverrun, CustomEditorCommands::capacity / 6 }, // claims 5000 bytes
        { fixtures::panelNegative, 0 },                                 // claims -3
        { fixtures::labelPastEnd, 1 },                                  // a label of 200 characters
    };

    for (const auto& c : cases)
    {
        // Declared first and so destroyed last, after the editor and the effect that was loaded
        // from its file.
        fixtures::HostileModule hostile (c.misdeed);
        juce::String error;
        auto effect = loadNativeEffectModule (ScriptedEffect::bassInstrumentMode, hostile.file, error);
        ASSERT_NE (effect, nullptr) << error;
        fakes.rack.put (slot, effect.get());

        ScriptedNHXComponent editor (context, main, slot);
        editor.setSize (600, 400);
        EXPECT_EQ (editor.getPanel().getWidgets().size(), c.widgets) << c.misdeed;
        // Called directly, so the periodic update also runs over these records without waiting for
        // a real timer.
        editor.timerCallback();
        fixtures::snapshot (editor, "scripted-hostile-" + juce::String (c.misdeed));
        // Emptied on every turn, so the rack no longer refers to the effect when it and its module
        // file go away.
        fakes.rack.put (slot, nullptr);
    }
}

TEST_F (ScriptedWidgetsTest, TheBuiltInEqualiserFillsItsPanelWithItsOwnWidgets)
{
    fakes.rack.put (slot, new DeepEQEffect (ScriptedEffect::bassInstrumentMode));
    ScriptedNHXComponent editor (context, main, slot);
    const int height = 306;
    const int width = editor.getPreferredWidth (height);
    // The width is 32 half units, or 384 pixels, and is independent of the height chosen above.
    EXPECT_EQ (width, 32 * 24 / 2);
    editor.setSize (width, height);

    int knobs = 0, labels = 0;

    for (const auto& [child, number] : editor.getPanel().getWidgets())
    {
        knobs += dynamic_cast<ScriptedKnobComponent*> (child) != nullptr ? 1 : 0;
        // A label has no parameter, so its number in the map is -1.
        labels += number == -1 ? 1 : 0;
    }

    // Only the presence of both kinds is required, so the equaliser's layout may change without
    // breaking the test.
    EXPECT_GT (knobs, 0);
    EXPECT_GT (labels, 0);
    fixtures::snapshotOn (editor, juce::Colours::black, "scripted-deep-eq");
}
