// The rack row and its module panels: header colours by slot group, the description panel always
// there, an editor shown only in a panel wider than two and a half units, a titled empty panel for
// a module without an editor, a title that follows the editor's name, a header press that opens the
// module alone or toggles it, the row's widths from the open flags, and panels that outlive the
// module their slot held.

#include "ui/main/PluginDetailsComponent.h"

#include "support/UiContextFixture.h"
#include "ui/editors/DescriptionEditor.h"
#include "ui/editors/ProcessorEditor.h"
#include "ui/toolkit/CorvProgramList.h"

#include <gtest/gtest.h>

namespace
{
/** An editor that names itself after construction, as a visualisation does. */
class RenamingEditor : public ProcessorEditor
{
public:
    RenamingEditor (UiContext& context, MainWindow& main, int slot)
        : ProcessorEditor (context, main, slot)
    {
        setName ("Poly Tuner");
    }
};
} // namespace

class PluginDetailsComponentTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        table.add (EditorKind::parameters, [] (UiContext& c, MainWindow& m, int slot) {
            return std::make_unique<ProcessorEditor> (c, m, slot);
        });
        table.add (EditorKind::polyTuner, [] (UiContext& c, MainWindow& m, int slot) {
            return std::make_unique<RenamingEditor> (c, m, slot);
        });
    }

    fixtures::NamedModule* put (int slot, const juce::String& name, EditorKind kind = EditorKind::parameters,
                                juce::StringArray programs = { "only" })
    {
        auto* module = new fixtures::NamedModule (name, kind, std::move (programs), &live);
        fakes.rack.put (slot, module);
        return module;
    }

    void press (PluginDetailsModule& module, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        module.headerClicked (fixtures::mouseEventAt (*module.getHeader(), { 5, 5 }, buttons));
    }

    fixtures::RecordingMainWindow main { style };
    EditorRegistry table;
    std::atomic<int> live { 0 };
};

TEST_F (PluginDetailsComponentTest, HeadersTakeTheirSlotGroupsShadedColourAndAnEmptyRackShowsTheDescription)
{
    {
        PluginDetailsComponent empty (main, context);
        for (int slot = 0; slot < 14; ++slot)
            EXPECT_EQ (empty.getModule (slot), nullptr) << slot;
        ASSERT_NE (empty.getModule (14), nullptr);
        EXPECT_EQ (empty.getModule (14)->getName(), "Description");
        EXPECT_NE (dynamic_cast<DescriptionEditor*> (empty.getModule (14)->getEditor()), nullptr);
    }

    const struct
    {
        int slot, paletteIndex;
    } cases[] = { { 0, 2 }, { 4, 3 }, { 7, 4 }, { 11, 5 }, { 14, 7 } };

    for (const auto& c : cases)
        if (c.slot != 14)
            put (c.slot, "Module " + juce::String (c.slot));

    PluginDetailsComponent rack (main, context);
    rack.setSize (600, 306);
    const auto picture = fixtures::snapshot (rack, "rack-row-closed");

    int x = 0;
    for (const auto& c : cases)
    {
        auto* module = rack.getModule (c.slot);
        ASSERT_NE (module, nullptr) << c.slot;
        const auto expected = style.shaded (style.palette[(size_t) c.paletteIndex]);
        ASSERT_NE (module->getHeader(), nullptr);
        EXPECT_EQ (module->getHeader()->getColour(), expected) << c.slot;
        EXPECT_TRUE (module->getHeader()->isVertical()) << "closed";
        EXPECT_EQ (module->getBounds(), juce::Rectangle<int> (x, 2, 35, 300)) << c.slot;
        EXPECT_TRUE (fixtures::pixelIs (picture, { x + 17, 2 + 300 / 8 }, expected, 12)) << c.slot;
        x += 35;
    }
}

TEST_F (PluginDetailsComponentTest, APanelShowsItsEditorOnlyWhenWiderThanTwoAndAHalfUnits)
{
    put (7, "Chorus", EditorKind::parameters, { "A", "B" });
    PluginDetailsModule module (context, main, 7, table);
    ASSERT_NE (module.getEditor(), nullptr);
    EXPECT_EQ (module.getEditor()->getParentComponent(), &module);
    EXPECT_GT (module.getIndexOfChildComponent (module.getEditor()),
               module.getIndexOfChildComponent (module.getHeader()))
        << "the editor lies above the header";

    module.setSize (62, 200);
    EXPECT_FALSE (module.getEditor()->isVisible());

    module.setSize (63, 200);
    EXPECT_TRUE (module.getEditor()->isVisible());
    EXPECT_EQ (module.getEditor()->getBounds(), juce::Rectangle<int> (1, 1, 61, 198));
}

TEST_F (PluginDetailsComponentTest, CodeNineGivesATitledEmptyPanelAndAnEditorNamedOtherwiseRenamesItsHeader)
{
    put (9, "Velocity", EditorKind::none);
    PluginDetailsModule editorless (context, main, 9, table);
    EXPECT_EQ (editorless.getEditor(), nullptr);
    EXPECT_EQ (editorless.getName(), "Velocity");
    EXPECT_NE (editorless.getHeader(), nullptr);

    put (4, "Tuner Module", EditorKind::polyTuner);
    PluginDetailsModule tuner (context, main, 4, table);
    tuner.setSize (200, 200);
    EXPECT_EQ (tuner.getName(), "Tuner Module");
    fixtures::snapshot (tuner, "module-renamed");
    EXPECT_EQ (tuner.getName(), "Poly Tuner");
}

TEST_F (PluginDetailsComponentTest, AHeaderPressOpensTheModuleAloneOrTogglesItBySetting)
{
    put (4, "Tool");
    put (7, "Chorus");
    PluginDetailsComponent rack (main, context);
    rack.setSize (800, 206);
    auto& open = main.getOpenModules();

    const struct
    {
        bool several;
        int slot;
        bool open4, open7, open14;
    } presses[] = {
        { false, 7, false, true, false },  // one at a time: 7 alone
        { false, 7, false, true, false },  // again: stays open
        { false, 14, false, false, true }, // another: the others close
        { true, 7, false, true, true },    // several: opens beside
        { true, 7, false, false, true },   // several: a second press closes
    };

    int refreshes = 0;
    for (const auto& p : presses)
    {
        open.setSeveralVisible (p.several);
        press (*rack.getModule (p.slot));
        EXPECT_EQ (main.refreshes, ++refreshes);
        EXPECT_EQ (open.getSelectedSlot(), p.slot);
        EXPECT_EQ (open.isExpanded (4), p.open4) << p.slot;
        EXPECT_EQ (open.isExpanded (7), p.open7) << p.slot;
        EXPECT_EQ (open.isExpanded (14), p.open14) << p.slot;
    }

    press (*rack.getModule (7), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (main.refreshes, refreshes) << "the right button leaves the open flags to the slot lists";

    // Open: the editor's width for the row's height less u/6 (the description's nine units), or five
    // units without an editor; closed: the header alone.
    open.collapseAll();
    open.setExpanded (7, true);
    open.setExpanded (14, true);
    rack.refresh (false);
    EXPECT_EQ (rack.getModule (4)->getBounds(), juce::Rectangle<int> (0, 2, 35, 200));
    EXPECT_EQ (rack.getModule (7)->getBounds(), juce::Rectangle<int> (35, 2, 125, 200));
    EXPECT_EQ (rack.getModule (14)->getBounds(), juce::Rectangle<int> (160, 2, 225, 200));
    EXPECT_FALSE (rack.getModule (7)->getHeader()->isVertical());
    EXPECT_TRUE (rack.getModule (4)->getHeader()->isVertical());
    fixtures::snapshot (rack, "rack-row-open");
}

TEST_F (PluginDetailsComponentTest, APanelAndItsEditorOutliveTheModuleTheirSlotNoLongerHolds)
{
    auto* module = put (5, "Piano", EditorKind::parameters, { "Warm", "Bright" });
    auto panel = std::make_unique<PluginDetailsModule> (context, main, 5, table);
    panel->setSize (300, 200);
    auto* editor = panel->getEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getProgramList(), nullptr);

    fakes.rack.put (5, nullptr); // the slot is emptied under the living panel
    EXPECT_EQ (live.load(), 1) << "the panel and its editor keep the module";

    fixtures::snapshot (*panel, "module-after-slot-emptied");
    press (*panel);
    auto& list = *editor->getProgramList();
    list.setSelectedIndex (1, false);
    editor->listChanged (list);
    EXPECT_EQ (module->set, std::vector<int> { 1 });
    const auto face = list.getDisplayedText();
    list.showCurrentProgram();
    EXPECT_EQ (list.getDisplayedText(), face) << "the emptied slot leaves the face as it was";

    panel.reset();
    EXPECT_EQ (live.load(), 0) << "the last reference goes with the panel";
}

TEST_F (PluginDetailsComponentTest, TheTickRebuildsThePanelsWhenASlotsModuleChanged)
{
    put (7, "Chorus");
    PluginDetailsComponent rack (main, context);
    rack.setSize (600, 206);
    auto* before = rack.getModule (7);
    ASSERT_NE (before, nullptr);

    rack.update();
    EXPECT_EQ (rack.getModule (7), before) << "nothing changed: no rebuild";

    put (7, "Delay");
    EXPECT_EQ (live.load(), 2) << "the old panel keeps the replaced module until the rebuild";
    rack.update();
    ASSERT_NE (rack.getModule (7), nullptr);
    EXPECT_EQ (rack.getModule (7)->getName(), "Delay");
    EXPECT_EQ (live.load(), 1);

    fakes.rack.put (7, nullptr);
    rack.update();
    EXPECT_EQ (rack.getModule (7), nullptr);
    EXPECT_EQ (live.load(), 0);
}
