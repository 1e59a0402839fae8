// The generic module editor and the hosted plug-in's editor: their places at the unit size, the
// widths they ask the rack for, the program change that brings the grid back without sending a
// value, the log line on closing, "Show" asking the rack for the plug-in's window, and the table
// rows that build them.

#include "ui/editors/AudioProcessorEditorMode2.h"

#include "support/MessagePump.h"
#include "support/ParameterModules.h"
#include "support/UiContextFixture.h"
#include "ui/editors/ExternalProcessorEditor.h"
#include "ui/editors/ModuleEditorFactory.h"
#include "ui/editors/ParameterFileBrowser.h"
#include "ui/editors/ParameterSlider.h"
#include "ui/toolkit/CorvProgramList.h"

#include <gtest/gtest.h>

namespace
{
using fixtures::ParameterModule;
using Rect = juce::Rectangle<int>;

// Checks the generic and the hosted editor against a fake rack: a test puts a parameter module
// into a numbered slot, builds an editor for that slot, sizes it, and compares bounds, texts and
// what the module or the rack recorded. The fixture supplies the rack, the session log and the
// main window. Sizing lays out the children and builds the generic editor's grid, so sections are
// looked up after setSize.
class GenericEditorTest : public fixtures::UiContextFixture
{
protected:
    // The rack takes the new module over by reference count, so the returned reference stays good
    // only while the rack or an editor holds the module. The single default program "only" is the
    // case in which a hosted editor leaves out its program list.
    ParameterModule& put (int slot, std::vector<ParameterModule::Parameter> parameters,
                          juce::StringArray programs = { "only" }, EditorKind kind = EditorKind::parameters)
    {
        auto* module = new ParameterModule (std::move (parameters), std::move (programs));
        module->kind = kind;
        fakes.rack.put (slot, module);
        return *module;
    }

    fixtures::RecordingMainWindow main { style };
};
} // namespace

// Pins the layout arithmetic: the list's right edge is 212 + 184 = 396, a margin of 4 short of
// 400, and the grid's is 4 + 392 = 396 as well. The grid starts at 37, below the list's lower edge
// at 4 + 25 = 29, and ends at 37 + 262 = 299.
TEST_F (GenericEditorTest, AtFourHundredByThreeHundredTheGridLiesBelowTheBandAndTheListOnIt)
{
    put (7, fixtures::numericParameters (2), { "A", "B" });
    AudioProcessorEditorMode2 editor (context, main, 7);
    editor.setSize (400, 300);

    ASSERT_NE (editor.getProgramList(), nullptr);
    ASSERT_NE (editor.getViewport(), nullptr);
    EXPECT_EQ (editor.getProgramList()->getBounds(), Rect (212, 4, 184, 25));
    EXPECT_EQ (editor.getViewport()->getBounds(), Rect (4, 37, 392, 262));
    EXPECT_EQ (editor.getViewport()->getNumSections(), 2) << "3 groups asked: 0, -2, 1, -2";
    EXPECT_EQ (editor.getPreferredWidth (300), 132);

    fixtures::snapshotOn (editor, juce::Colours::black, "generic-editor-400x300");
}

// The threshold is one pixel wide: at 62 both children get empty bounds and the grid no sections,
// at 63 the grid has an area again. The same editor is resized, so the empty layout must not be a
// state it stays in.
TEST_F (GenericEditorTest, SixtyTwoPixelsWidePlacesNothing)
{
    put (7, fixtures::numericParameters (2), { "A", "B" });
    AudioProcessorEditorMode2 editor (context, main, 7);
    editor.setSize (62, 300);

    EXPECT_TRUE (editor.getProgramList()->getBounds().isEmpty());
    EXPECT_TRUE (editor.getViewport()->getBounds().isEmpty());
    EXPECT_EQ (editor.getViewport()->getNumSections(), 0);

    editor.setSize (63, 300);
    EXPECT_FALSE (editor.getViewport()->getBounds().isEmpty());
}

TEST_F (GenericEditorTest, AnEmptySlotHasNoGridAndAsksForAHundred)
{
    AudioProcessorEditorMode2 editor (context, main, 3);
    editor.setSize (400, 300);

    EXPECT_EQ (editor.getViewport(), nullptr);
    EXPECT_EQ (editor.getPreferredWidth (300), AudioProcessorEditorMode2::widthWithoutModule);
    editor.programChanged(); // nothing to refresh
}

TEST_F (GenericEditorTest, ClosingLogsTheLine)
{
    put (7, fixtures::numericParameters (1));
    {
        // The inner scope ends the editor's life before the log is read, as the line is written on
        // destruction, not while the editor is open.
        AudioProcessorEditorMode2 editor (context, main, 7);
        editor.setVisible (true);
        EXPECT_FALSE (fakes.session.log.contains ("Close AudioProcessorEditor"));
    }
    EXPECT_EQ (fakes.session.log, juce::StringArray { "Close AudioProcessorEditor" });

    // An editor its closed panel hides goes without a line.
    {
        AudioProcessorEditorMode2 editor (context, main, 7);
        editor.setVisible (false);
    }
    EXPECT_EQ (fakes.session.log.size(), 1);
}

TEST_F (GenericEditorTest, AProgramChangeBringsTheKnobsBackWithoutSendingAValueWhileTheFileFieldAnnouncesItsText)
{
    auto& m = put (7,
                   { { "Rate", Parameterized::valueParameter, 0.5, {} },
                     { "Depth", Parameterized::valueParameter, 0.7, {} },
                     { "Sample", Parameterized::fileParameter, 0.0, {} } },
                   { "A", "B" });
    AudioProcessorEditorMode2 editor (context, main, 7);
    editor.setSize (400, 300);
    auto& viewport = *editor.getViewport();
    ASSERT_EQ (viewport.getNumSections(), 3);
    auto& rate = dynamic_cast<ParameterSlider&> (viewport.getSection (0).getWidget (0));
    auto& depth = dynamic_cast<ParameterSlider&> (viewport.getSection (1).getWidget (0));
    auto& sample = dynamic_cast<ParameterFileBrowser&> (viewport.getSection (2).getWidget (0));

    auto& list = *editor.getProgramList();
    list.setSelectedIndex (1, false);
    // The selection was set with false, without a notification, so the test delivers the list's
    // callback itself; this is the call that sets the program and refreshes the widgets.
    editor.listChanged (list);

    EXPECT_EQ (m.set, std::vector<int> { 1 });
    // The knobs began at 0.5 and 0.7; both standing at 0.2 shows that each was read again from the
    // module after the program was set.
    EXPECT_DOUBLE_EQ (rate.getKnob().getValue(), 0.2);
    EXPECT_DOUBLE_EQ (depth.getKnob().getValue(), 0.2);
    EXPECT_EQ (rate.getValueLabel().getText(), "0.200");
    EXPECT_TRUE (m.writes.empty()) << "not a single value went back to the module";

    EXPECT_EQ (sample.getPathEditor().getText(), "program 1");
    // The file text may reach the module through a queued message, so the loop runs until one
    // arrives. Index 2 is Sample, the third parameter. The writes are checked again afterwards
    // because pumping could also have delivered a late value from a knob.
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([&] { return ! m.texts.empty(); }));
    EXPECT_EQ (m.texts.back(), std::make_pair (2, juce::String ("program 1")));
    EXPECT_TRUE (m.writes.empty());
}

TEST_F (GenericEditorTest, TheGridKeepsItsModuleAliveWhenTheSlotIsEmptiedBeforeTheNextRebuild)
{
    std::atomic<int> living { 0 };
    fakes.rack.put (7, new ParameterModule (fixtures::numericParameters (2), { "only" }, &living));
    {
        AudioProcessorEditorMode2 editor (context, main, 7);
        editor.setSize (400, 300);
        // Drops the rack's reference, leaving the grid's as the one that keeps the module from
        // deletion.
        fakes.rack.put (7, nullptr);
        ASSERT_EQ (living.load(), 1) << "the editor's grid still holds the module";

        editor.setSize (400, 280); // rebuilds the grid from the module
        // The knob is fetched after the resize, since the rebuild may have replaced the widgets of
        // the earlier grid. Dragging and painting then use the module after the rack let it go.
        auto& knob = dynamic_cast<ParameterSlider&> (editor.getViewport()->getSection (0).getWidget (0)).getKnob();
        knob.mouseDown (fixtures::mouseEventAt (knob, { 10, 40 }));
        knob.mouseDrag (fixtures::mouseEventAt (knob, { 10, 20 }));
        fixtures::snapshot (editor, "generic-editor-emptied-slot");
        EXPECT_EQ (living.load(), 1);
    }
    EXPECT_EQ (living.load(), 0) << "the last reference went with the editor";
}

TEST_F (GenericEditorTest, TheTableBuildsTheGenericEditorForCodeOneAndTheHostedEditorForCodeTwo)
{
    put (7, fixtures::numericParameters (1));
    put (2, fixtures::numericParameters (1), { "only" }, EditorKind::hostedPlugin);

    auto generic = makeModuleEditor (context, main, 7);
    auto hosted = makeModuleEditor (context, main, 2);
    EXPECT_NE (dynamic_cast<AudioProcessorEditorMode2*> (generic.get()), nullptr);
    EXPECT_NE (dynamic_cast<ExternalProcessorEditor*> (hosted.get()), nullptr);
}

//==============================================================================
TEST_F (GenericEditorTest, TheHostedEditorPlacesShowAndMovesTheProgramListIntoItsBody)
{
    put (2, {}, { "One", "Two" }, EditorKind::hostedPlugin);
    ExternalProcessorEditor editor (context, main, 2);
    editor.setSize (135, 300);

    EXPECT_EQ (editor.getShowButton().getButtonText(), "Show");
    EXPECT_EQ (editor.getShowButton().getTooltip(), "Open the plugin's user interface in a new window");
    EXPECT_EQ (editor.getShowButton().getBounds(), Rect (4, 75, 127, 25));
    EXPECT_EQ (editor.getProgramLabel().getText(), "Program");
    // The width is 135 less 4 on either side, 127. The program list lies 4 below this label: 158 +
    // 25 + 4 = 187.
    EXPECT_EQ (editor.getProgramLabel().getBounds(), Rect (4, 158, 127, 25));
    ASSERT_NE (editor.getProgramList(), nullptr);
    EXPECT_EQ (editor.getProgramList()->getBounds(), Rect (4, 187, 127, 25));
    EXPECT_EQ (editor.getPreferredWidth (300), 135);
    EXPECT_EQ (editor.getPreferredWidth (10), 135);

    fixtures::snapshotOn (editor, juce::Colours::black, "hosted-plugin-editor-135x300");
}

TEST_F (GenericEditorTest, AOneProgramPluginShowsOnlyShow)
{
    put (2, {}, { "only" }, EditorKind::hostedPlugin);
    ExternalProcessorEditor editor (context, main, 2);
    editor.setSize (135, 300);

    EXPECT_EQ (editor.getProgramList(), nullptr);
    EXPECT_TRUE (editor.getProgramLabel().getBounds().isEmpty());
    EXPECT_EQ (editor.getShowButton().getBounds(), Rect (4, 75, 127, 25));
}

TEST_F (GenericEditorTest, ShowAsksTheRackForTheSlotsWindowEachTime)
{
    put (2, {}, { "only" }, EditorKind::hostedPlugin);
    ExternalProcessorEditor editor (context, main, 2);
    editor.setSize (135, 300);

    editor.getShowButton().triggerClick();
    editor.getShowButton().triggerClick();
    // triggerClick only posts the click, so nothing has reached the rack until the message loop
    // runs.
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([&] { return fakes.rack.windowsShown.size() == 2; }));
    EXPECT_EQ (fakes.rack.windowsShown, (std::vector<int> { 2, 2 }));

    // With a factory of the editor's own, whose windows show a plug-in without an interface of
    // its own as the knobs of its parameters.
    ASSERT_NE (fakes.rack.windowFactories[0], nullptr);
    // Both clicks pass the same factory rather than a new one per click.
    EXPECT_EQ (fakes.rack.windowFactories[0], fakes.rack.windowFactories[1]);
}
