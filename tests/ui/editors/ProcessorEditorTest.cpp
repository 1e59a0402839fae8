// The editor base: bound to its slot's module and named after it, a program list on the header band
// for two or more programs, a choice in that list sets the program and then calls the hook, and the
// module panel's factory reads the editor table, with the description slot's editor always built.

#include "ui/editors/ProcessorEditor.h"

#include "instruments/pad/Nimbrello2Synth.h"
#include "support/UiContextFixture.h"
#include "ui/editors/DescriptionEditor.h"
#include "ui/editors/ModuleEditorFactory.h"
#include "ui/toolkit/CorvProgramList.h"

#include <gtest/gtest.h>

namespace
{
/** Records its program-change hook in the module's list of set programs, as -1. */
class HookedEditor : public ProcessorEditor
{
public:
    HookedEditor (UiContext& context, MainWindow& main, int slot, std::vector<int>& eventsToUse)
        : ProcessorEditor (context, main, slot),
          events (eventsToUse)
    {
    }

    void programChanged() override { events.push_back (-1); }

    // The same vector that the module writes its set programs into, so one list shows both events
    // in the order they happened. It is a reference, so the module must outlive the editor.
    std::vector<int>& events;
};
} // namespace

// Supplies a rack, a context and a recording main window, so each test only has to fill slots and
// build editors over them.
class ProcessorEditorTest : public fixtures::UiContextFixture
{
protected:
    // Puts a module named "Chorus" into the slot and returns it, so that a test can change its
    // current program or read which programs were set. The number of names decides whether an
    // editor gets a list.
    fixtures::NamedModule* put (int slot, juce::StringArray programs, EditorKind kind = EditorKind::parameters)
    {
        auto* module = new fixtures::NamedModule ("Chorus", kind, std::move (programs));
        fakes.rack.put (slot, module);
        return module;
    }

    fixtures::RecordingMainWindow main { style };
};

TEST_F (ProcessorEditorTest, TwoProgramsGiveAListOnTheHeaderBandShowingTheCurrentOne)
{
    auto* module = put (7, { "A", "B" });
    // Set before the editor is built, because the list takes its shown text from the module's
    // current program at that time.
    module->current = 1;

    ProcessorEditor editor (context, main, 7);
    editor.setSize (300, 200);

    EXPECT_EQ (editor.getName(), "Chorus");
    EXPECT_EQ (editor.getProcessor(), module);
    auto* list = editor.getProgramList();
    ASSERT_NE (list, nullptr);
    EXPECT_TRUE (list->isVisible());
    EXPECT_EQ (list->getParentComponent(), &editor);
    ASSERT_EQ (list->getNumItems(), 2);
    EXPECT_EQ (list->getItem (0).name, "A");
    // Item ids are the program index plus one: program 0 has id 1 and program 1 has id 2.
    EXPECT_EQ (list->getItem (0).id, 1);
    EXPECT_EQ (list->getItem (1).name, "B");
    EXPECT_EQ (list->getItem (1).id, 2);
    // The current program appears as text only. No row counts as selected, which is why the index
    // below is -1 although "B" is shown.
    EXPECT_EQ (list->getDisplayedText(), "B");
    EXPECT_EQ (list->getSelectedIndex(), -1);
    EXPECT_EQ (list->getTooltip(), "Select a program");
    // The right edge is 162 + 134 = 296, which leaves a margin of 4 in the width of 300.
    EXPECT_EQ (list->getBounds(), juce::Rectangle<int> (162, 4, 134, 25));
    EXPECT_TRUE (module->set.empty()) << "building the list sets no program";
}

TEST_F (ProcessorEditorTest, OneProgramOrAnEmptySlotGiveNoListAndClicksPassToTheHeader)
{
    put (2, { "only" });
    ProcessorEditor single (context, main, 2);
    EXPECT_EQ (single.getProgramList(), nullptr);
    EXPECT_EQ (single.getName(), "Chorus");

    ProcessorEditor empty (context, main, 3);
    empty.setSize (300, 200);
    EXPECT_EQ (empty.getProcessor(), nullptr);
    EXPECT_EQ (empty.getProgramList(), nullptr);
    EXPECT_TRUE (empty.getName().isEmpty());
    EXPECT_EQ (empty.getNumChildComponents(), 0);

    // Both flags start as the opposite of what is expected, so a call that left them alone would
    // fail the test.
    bool selfClicks = true, childClicks = false;
    empty.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_TRUE (childClicks);
    EXPECT_EQ (empty.getPreferredWidth (123), 123) << "the base wants a square";
}

TEST_F (ProcessorEditorTest, AChoiceInItsOwnListSetsProgramIdLessOneThenCallsTheHook)
{
    auto* module = put (5, { "A", "B", "C" });
    // The editor gets the module's own list of set programs for its hook, so setting program 2 and
    // then calling the hook reads as 2, -1.
    HookedEditor editor (context, main, 5, module->set);
    auto& list = *editor.getProgramList();
    // Holds a selected item whose id 3 would be a valid program of the module. Only the check of
    // which list changed can keep it from setting program 2.
    CorvList other (main, "Other", false, false);
    other.addItem ("C", 3);
    other.setSelectedIndex (0, false);

    // The first row leaves the editor's own list on item 0 while another list reports the change,
    // so an editor that ignored the argument would record 0, -1. The last row has id 3, and 3 - 1
    // gives program 2.
    const struct
    {
        const char* what;
        CorvList* list;
        int index;
        std::vector<int> expected;
    } cases[] = {
        { "another list", &other, 0, {} },
        { "nothing selected", &list, -1, {} },
        { "an index past the items", &list, 7, {} },
        { "the item of id 3", &list, 2, { 2, -1 } },
    };

    for (const auto& c : cases)
    {
        module->set.clear();
        list.setSelectedIndex (c.index, false);
        // Called by hand after the silent selection, so each case delivers exactly one change.
        editor.listChanged (*c.list);
        EXPECT_EQ (module->set, c.expected) << c.what;
    }
}

TEST_F (ProcessorEditorTest, TheFactoryBuildsFromTheTableAndAlwaysDescribesTheLastSlot)
{
    // A table with a single row, so that a module whose kind has a row elsewhere still gets no
    // editor here.
    EditorRegistry table;
    table.add (EditorKind::parameters,
               [] (UiContext& c, MainWindow& m, int slot) { return std::make_unique<ProcessorEditor> (c, m, slot); });

    put (1, { "A", "B" });
    fakes.rack.put (8, new Nimbrello2Synth());
    fakes.rack.put (9, fixtures::makeEditorlessModule());
    fakes.rack.put (4, fixtures::makeSpectrogramModule());
    // The same kind of module as in slot 8. That one gets no editor and this one does, which shows
    // that the slot decides here and not the kind.
    fakes.rack.put (14, new Nimbrello2Synth());

    const struct
    {
        int slot;
        bool built;
        const char* name;
    } cases[] = {
        { 1, true, "Chorus" },       // a kind with a row
        { 0, false, "" },            // an empty slot
        { 8, false, "" },            // code 8: no row in this table
        { 9, false, "" },            // code 9: no editor
        { 4, false, "" },            // code 17: no row in this table
        { 14, true, "Description" }, // the description slot, whatever it holds
        { 15, false, "" },           // no slot of the rack
    };

    for (const auto& c : cases)
    {
        auto editor = makeModuleEditor (context, main, c.slot, table);
        // Stops the test on a mismatch, since the checks below depend on whether there is an
        // editor.
        ASSERT_EQ (editor != nullptr, c.built) << c.slot;

        if (editor != nullptr)
        {
            EXPECT_EQ (editor->getName(), c.name);
            EXPECT_EQ (editor->getSlot(), c.slot);
        }
    }

    // With the slot emptied the description editor is still built, so its code must cope with a
    // null processor.
    fakes.rack.put (14, nullptr);
    auto description = makeModuleEditor (context, main, 14, table);
    ASSERT_NE (dynamic_cast<DescriptionEditor*> (description.get()), nullptr);
    EXPECT_EQ (description->getProcessor(), nullptr);
    EXPECT_EQ (description->getProgramList(), nullptr);
}
