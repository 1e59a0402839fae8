// The rack row and its module panels: header colours by slot group, the description panel always
// there, an editor shown only in a panel wider than two and a half units, a titled empty panel for
// a module without an editor, a title that follows the editor's name, a header press that opens the
// module alone or toggles it, the row's widths from the open flags, panels that outlive the
// module their slot held, and one "Close AudioProcessorEditor" line for each open panel closed.

#include "ui/main/PluginDetailsComponent.h"

#include "support/ParameterModules.h"
#include "support/UiContextFixture.h"
#include "ui/editors/AudioProcessorEditorMode2.h"
#include "ui/editors/CorvPluginList.h"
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

    // The description comes first; closed panels 35 wide and u/6 apart, the row of five centred.
    const int order[] = { 1, 2, 3, 4, 0 };
    int index = 0;
    for (const auto& c : cases)
    {
        const int x = 2 - (5 * 39) / 2 + 300 + 39 * order[index++];
        auto* module = rack.getModule (c.slot);
        ASSERT_NE (module, nullptr) << c.slot;
        const auto expected = style.shaded (style.palette[(size_t) c.paletteIndex]);
        ASSERT_NE (module->getHeader(), nullptr);
        EXPECT_EQ (module->getHeader()->getColour(), expected) << c.slot;
        EXPECT_TRUE (module->getHeader()->isVertical()) << "closed";
        EXPECT_EQ (module->getBounds(), juce::Rectangle<int> (x, 2, 35, 300)) << c.slot;
        EXPECT_TRUE (fixtures::pixelIs (picture, { x + 17, 2 + 300 / 8 }, expected, 12)) << c.slot;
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
    // Description first, u/6 apart, the row (397 with its gaps) centred in the 800 pixels.
    EXPECT_EQ (rack.getModule (14)->getBounds(), juce::Rectangle<int> (204, 2, 225, 200));
    EXPECT_EQ (rack.getModule (4)->getBounds(), juce::Rectangle<int> (433, 2, 35, 200));
    EXPECT_EQ (rack.getModule (7)->getBounds(), juce::Rectangle<int> (472, 2, 125, 200));
    EXPECT_FALSE (rack.getModule (7)->getHeader()->isVertical());
    EXPECT_TRUE (rack.getModule (4)->getHeader()->isVertical());
    fixtures::snapshot (rack, "rack-row-open");
}

TEST_F (PluginDetailsComponentTest, ARackRowThatGoesLogsOneCloseForEachOpenParameterEditor)
{
    // Modules without an editor of their own: the program's table gives them the parameter grid.
    for (const int slot : { 4, 7, 9 })
        fakes.rack.put (slot, new fixtures::ParameterModule (fixtures::numericParameters (2), { "only" }, &live));

    // A row that goes before its first layout (a page replaced at once) has shown nothing.
    const struct
    {
        std::vector<int> open;
        bool laidOut;
        int lines;
    } cases[] = { { {}, true, 0 }, { { 7 }, true, 1 }, { { 4, 9 }, true, 2 }, { { 7 }, false, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.open.size()) + " open" + (c.laidOut ? "" : ", never laid out"));
        fakes.session.log.clear();
        auto& open = main.getOpenModules();
        open.collapseAll();
        open.setSeveralVisible (true);

        for (const int slot : c.open)
            open.setExpanded (slot, true);

        {
            PluginDetailsComponent rack (main, context);

            if (c.laidOut)
                rack.setSize (1200, 306);
        }

        int lines = 0;
        for (const auto& line : fakes.session.log)
            lines += line == AudioProcessorEditorMode2::closeLogLine ? 1 : 0;

        EXPECT_EQ (lines, c.lines);
    }
}

TEST_F (PluginDetailsComponentTest, AnOpenPanelShowsTheModulesTitleBesideItsProgramList)
{
    auto* amp =
        new fixtures::ParameterModule (fixtures::numericParameters (4), { "Clean", "Crunch", "Overdrive" }, &live);
    amp->name = "Solid State Amp";
    fakes.rack.put (7, amp);
    main.getOpenModules().setExpanded (7, true);

    PluginDetailsComponent rack (main, context);
    rack.setSize (1000, 306);
    rack.refresh (false);
    const auto picture = fixtures::snapshot (rack, "module-panel-title-and-programs");

    auto& panel = *rack.getModule (7);
    auto& header = *panel.getHeader();
    ASSERT_FALSE (header.isVertical());
    auto* programs = panel.getEditor()->getProgramList();
    ASSERT_NE (programs, nullptr);

    // The whole title, and it ends before the program list begins.
    const auto listInPanel = panel.getLocalArea (programs, programs->getLocalBounds());
    const auto titleInPanel =
        header.getTitleFit().getBounds().translated ((float) header.getX(), (float) header.getY());
    EXPECT_FALSE (header.getTitleFit().isCut()) << "the panel asks for the width that shows it";
    EXPECT_LT (titleInPanel.getRight(), (float) listInPanel.getX());
    EXPECT_GE (titleInPanel.getWidth(), std::floor (header.getTitleWidthAlongTop()) - 1.0f) << "at its own size";
    EXPECT_GE (listInPanel.getWidth(), juce::roundToInt (2.5f * (float) style.unitSize));

    // The list's face lies where nothing of the title is drawn: the header's colour shows between.
    const auto gapX = juce::roundToInt ((titleInPanel.getRight() + (float) listInPanel.getX()) / 2.0f);
    EXPECT_TRUE (fixtures::pixelIs (picture, panel.getBoundsInParent().getTopLeft() + juce::Point<int> { gapX, 3 },
                                    header.getColour(), 40));

    // Where the row cannot give the panel that width, the title is cut before the list, never
    // under it, and the header's tooltip gives it whole.
    rack.setSize (1000, 306);
    panel.setSize (120, panel.getHeight());
    const auto narrowTitle = header.getTitleFit().getBounds().translated ((float) header.getX(), 0.0f);
    EXPECT_LT (narrowTitle.getRight(), (float) panel.getLocalArea (programs, programs->getLocalBounds()).getX());
    EXPECT_EQ (header.getTooltip(), "Solid State Amp");

    // A hosted plug-in's panel keeps its program list under "Show", off the band: its title has
    // the whole band, and the panel its own width.
    auto* hosted = new fixtures::NamedModule ("A Hosted Plug-In With A Long Name", EditorKind::hostedPlugin,
                                              { "Half", "Whole" }, &live);
    fakes.rack.put (4, hosted);
    main.getOpenModules().setExpanded (4, true);
    rack.refresh (true);
    auto& hostedPanel = *rack.getModule (4);
    EXPECT_EQ (hostedPanel.getPreferredWidth (300), hostedPanel.getEditor()->getPreferredWidth (300));
    EXPECT_EQ (hostedPanel.getHeader()->getTitleBox().getRight(),
               hostedPanel.getHeader()->getWidth() - 4 * (style.unitSize / 6));
}

TEST_F (PluginDetailsComponentTest, TwoPluginsOfOneNameAreTitledApart)
{
    // Two hosted plug-ins named "MDA Overdrive": the first listed under its name, the second under
    // its name with its URI. The second's panel is titled so, and where the panel is too narrow for
    // the whole title, the cut keeps the URI's end, where the two differ.
    struct Namesake : fixtures::NamedModule
    {
        Namesake (const juce::String& uriToReport, bool listedWithUri, std::atomic<int>* liveCounter)
            : NamedModule ("MDA Overdrive", EditorKind::hostedPlugin, { "only" }, liveCounter),
              uri (uriToReport),
              withUri (listedWithUri)
        {
        }

        void fillPluginDescription (juce::PluginDescription& description) override
        {
            description.name = name;
            description.pluginFormatName = "LV2";
            description.fileOrIdentifier = uri;
            description.descriptiveName = withUri ? name + " (LV2 " + uri + ")" : name;
        }

        juce::String uri;
        bool withUri;
    };

    fakes.rack.put (8, new Namesake ("http://drobilla.net/plugins/mda/Overdrive", false, &live));
    fakes.rack.put (9, new Namesake ("https://pelvanore.example/tests/Tgan", true, &live));
    main.getOpenModules().setExpanded (8, true);
    main.getOpenModules().setExpanded (9, true);

    PluginDetailsComponent rack (main, context);
    rack.setSize (1000, 306);
    rack.refresh (true);
    fixtures::snapshot (rack, "module-panels-of-one-name");

    auto& first = *rack.getModule (8);
    auto& second = *rack.getModule (9);
    EXPECT_EQ (first.getName(), "MDA Overdrive");
    EXPECT_EQ (second.getName(), "MDA Overdrive (LV2 https://pelvanore.example/tests/Tgan)");

    const auto& title = second.getHeader()->getTitleFit();
    ASSERT_TRUE (title.isCut()) << "the panel is narrower than its title";
    EXPECT_TRUE (title.getLaidOutText().startsWith ("MDA")) << title.getLaidOutText();
    EXPECT_TRUE (title.getLaidOutText().endsWith ("/Tgan)")) << title.getLaidOutText();
    EXPECT_EQ (second.getHeader()->getTooltip(), second.getName());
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

//==============================================================================
class PluginDetailsRowTest : public PluginDetailsComponentTest
{
protected:
    void SetUp() override
    {
        PluginDetailsComponentTest::SetUp();
        style.unitSize = 26; // closed 36, open without an editor 130, u/6 = 4 apart, u/12 = 2 down
    }

    void fill (std::initializer_list<int> slots)
    {
        for (const int slot : slots)
            put (slot, "Module " + juce::String (slot), EditorKind::none);
    }

    void open (std::initializer_list<int> slots, int selected, bool several = true)
    {
        auto& state = main.getOpenModules();
        state.collapseAll();
        state.setSeveralVisible (several);
        for (const int slot : slots)
            state.setExpanded (slot, true);
        state.setSelectedSlot (selected);
    }
};

TEST_F (PluginDetailsRowTest, ATooWideRowClosesTheModulesFarthestFromTheSelectedOneFirst)
{
    fill ({ 0, 2, 3, 5, 6, 8, 9 });
    PluginDetailsComponent rack (main, context);
    auto& state = main.getOpenModules();

    // Description and closed panels 40 with their gaps, open ones 134: slots 0, 3, 5, 6 and 9 open
    // make 40 + 5 x 134 + 2 x 40 = 790; each closing saves 94.
    const struct
    {
        int width;
        std::vector<int> stillOpen;
    } cases[] = {
        { 790, { 0, 3, 5, 6, 9 } },
        { 789, { 3, 5, 6, 9 } }, // 0 (five away) before 9 (four away)
        { 602, { 3, 5, 6 } },    // then 9
        { 508, { 5, 6 } },       // then 3 (two away) before 6
        { 414, { 5 } },          // then 6
        { 100, { 5 } },          // the selected one stays open
    };

    for (const auto& c : cases)
    {
        open ({ 0, 3, 5, 6, 9 }, 5);
        rack.setSize (c.width, 206);
        rack.refresh (false);
        std::vector<int> stillOpen;
        for (int slot = 0; slot < OpenModuleState::numSlotFlags; ++slot)
            if (state.isExpanded (slot))
                stillOpen.push_back (slot);
        EXPECT_EQ (stillOpen, c.stillOpen) << c.width;
    }

    open ({ 2, 8 }, 5); // at equal distance the one above the selection goes first
    rack.setSize (40 + 134 + 40 + 40 + 40 + 134 + 40 + 40 - 1, 206);
    rack.refresh (false);
    EXPECT_TRUE (state.isExpanded (2));
    EXPECT_FALSE (state.isExpanded (8));
}

TEST_F (PluginDetailsRowTest, TheRowIsCentredWithSeveralVisibleAndStartsAtASixthWithOne)
{
    fill ({ 5 });
    PluginDetailsComponent rack (main, context);

    const struct
    {
        bool several;
        int width;
        int descriptionX, instrumentX, instrumentWidth;
    } cases[] = {
        { false, 600, 4, 44, 130 },                      // u/6 from the left
        { true, 600, 2 - (40 + 134) / 2 + 300, 0, 130 }, // centred (instrumentX follows)
        { true, 100, 2, 42, 58 }, // wider than the area: from u/12, none off the left or the right
    };

    for (const auto& c : cases)
    {
        open ({ 5 }, 5, c.several);
        rack.setSize (c.width, 206);
        rack.refresh (false);
        const auto description = rack.getModule (14)->getBounds();
        const auto instrument = rack.getModule (5)->getBounds();
        EXPECT_EQ (description, juce::Rectangle<int> (c.descriptionX, 2, 36, 200)) << c.width;
        EXPECT_EQ (instrument.getX(), c.instrumentX != 0 ? c.instrumentX : description.getRight() + 4) << c.width;
        EXPECT_EQ (instrument.getWidth(), c.instrumentWidth) << c.width;
        EXPECT_GE (description.getX(), 0) << "no panel starts off the left edge";
        EXPECT_LE (instrument.getRight(), c.width) << "no panel ends off the right edge";
    }
}

TEST_F (PluginDetailsRowTest, TheSelectedModuleIsOutlinedWhiteAfterARefreshAndFades)
{
    fill ({ 5 });
    PluginDetailsComponent rack (main, context);
    open ({ 5 }, 5, false);
    rack.setSize (600, 206);
    rack.refresh (false);
    const auto bounds = rack.getModule (5)->getBounds();
    const juce::Point<int> onOutline { bounds.getX() - 1, bounds.getCentreY() };

    EXPECT_FLOAT_EQ (rack.getHighlightLevel(), 1.0f);
    auto picture = fixtures::snapshot (rack, "rack-row-outline-white");
    EXPECT_TRUE (fixtures::pixelIs (picture, onOutline, juce::Colours::white, 2));

    rack.timerCallback();
    picture = fixtures::snapshot (rack, "rack-row-outline-faded");
    EXPECT_TRUE (fixtures::pixelIs (picture, onOutline, juce::Colour (0xffd3d3d3).withBrightness (0.8f), 3));

    for (int tick = 0; tick < 4; ++tick)
        rack.timerCallback();
    EXPECT_EQ (rack.getHighlightLevel(), 0.0f) << "five ticks from white to black";

    rack.refresh (false);
    EXPECT_FLOAT_EQ (rack.getHighlightLevel(), 1.0f) << "a refresh flashes it again";

    main.getOpenModules().setSelectedSlot (7); // an empty slot
    rack.refresh (false);
    picture = fixtures::snapshot (rack, "rack-row-no-outline");
    EXPECT_FALSE (fixtures::pixelIs (picture, onOutline, juce::Colours::white, 40)) << "no outline";
}

TEST_F (PluginDetailsRowTest, ARightPressOnAHeaderOpensTheSlotsModuleList)
{
    fill ({ 5 });
    PluginDetailsComponent rack (main, context);
    rack.setSize (600, 206);
    press (*rack.getModule (5), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (main.dialogsShown, 1) << "the popup";
    ASSERT_NE (rack.getSlotList (5), nullptr);
    EXPECT_EQ (rack.getSlotList (5)->getItem (0).name, "No Instrument");
    EXPECT_EQ (rack.getSlotList (5)->getDisplayedText(), "Module 5");
}

TEST_F (PluginDetailsRowTest, AnEditorWiderThanTheRowGivesUpWhatTheRowLacksSoEveryHeaderStaysOnIt)
{
    // The frequency response's editor asks for 500 pixels; the row is 400 wide.
    fill ({ 0, 2, 9, 13 });
    put (4, "Frequency Response", EditorKind::frequencyResponse, {});

    const struct
    {
        bool several;
        int wideWidth; // 500 less what the row lacks: five closed panels and six gaps take 204
    } cases[] = { { false, 400 - 4 - 5 * 40 }, { true, 400 - 2 - 5 * 40 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.several ? "several visible" : "one visible");
        PluginDetailsComponent rack (main, context);
        open ({ 4 }, 4, c.several);
        rack.setSize (400, 206);
        rack.refresh (false);

        int right = 0;
        for (const int slot : { 14, 0, 2, 4, 9, 13 })
        {
            auto* module = rack.getModule (slot);
            ASSERT_NE (module, nullptr) << slot;
            EXPECT_GE (module->getX(), right) << slot << " starts off the row or over the panel before it";
            EXPECT_LE (module->getRight(), 400) << slot << " lies off the row";
            right = module->getRight();
        }

        auto& wide = *rack.getModule (4);
        EXPECT_EQ (wide.getWidth(), c.wideWidth);
        EXPECT_TRUE (wide.getEditor()->isVisible()) << "the wide editor shows in what is left";

        // Laid out at the 498 pixels it asked for and scaled down to the panel less a pixel each
        // side: its band (36 high) ends where the header's does, its body fills the rest.
        auto& editor = *wide.getEditor();
        const float scale = (float) (c.wideWidth - 2) / 498.0f;
        EXPECT_EQ (editor.getWidth(), 498);
        EXPECT_FLOAT_EQ (wide.getEditorScale(), scale);
        const auto shown = wide.getLocalArea (&editor, editor.getLocalBounds().toFloat());
        EXPECT_NEAR (shown.getX(), 1.0f, 0.01f);
        EXPECT_NEAR (shown.getRight(), (float) (c.wideWidth - 1), 0.01f);
        EXPECT_NEAR (wide.getLocalPoint (&editor, juce::Point<float> (0.0f, 36.0f)).y, 37.0f, 0.01f);
        EXPECT_NEAR (shown.getBottom(), (float) (wide.getHeight() - 1), 1.0f);
        EXPECT_EQ (rack.getModule (13)->getRight(), 400) << "the last header ends at the row's edge";
        EXPECT_EQ (rack.getOutline(), rack.getModule (4)->getBounds().expanded (1));
        fixtures::snapshot (rack, c.several ? "rack-row-wide-editor-several" : "rack-row-wide-editor-one");

        // Given its width again, the editor shows at full size.
        rack.setSize (1000, 206);
        EXPECT_EQ (wide.getWidth(), 500);
        EXPECT_EQ (wide.getEditorScale(), 1.0f);
        EXPECT_TRUE (editor.getTransform().isIdentity());
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (1, 1, 498, 198));
    }
}

TEST_F (PluginDetailsRowTest, AGridEditorNarrowerThanItAsksForFitsItselfUnscaled)
{
    // The parameter grid sizes its cells by the width too: no scaling.
    fill ({ 0, 2, 9, 13 });
    auto* grid = new fixtures::ParameterModule (fixtures::numericParameters (12), { "A", "B" }, &live);
    grid->ownLayout = std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    fakes.rack.put (5, grid);
    PluginDetailsComponent rack (main, context);
    open ({ 5 }, 5, false);
    rack.setSize (400, 206);
    rack.refresh (false);

    auto& panel = *rack.getModule (5);
    ASSERT_LT (panel.getWidth(), panel.getPreferredWidth (202));
    EXPECT_EQ (panel.getEditorScale(), 1.0f);
    EXPECT_EQ (panel.getEditor()->getBounds(), panel.getLocalBounds().reduced (1));
}

TEST_F (PluginDetailsRowTest, ATitleAloneOnTheBandShowsWholeSmallerOrWidensThePanel)
{
    // Without a program list the title has the band to itself, between the header's margins of
    // 4 (u/6): a title that fits there at half its size or more keeps the panel's width and shows
    // smaller; a longer one widens the panel to show it at its size.
    const int margins = 8 * (style.unitSize / 6);
    int kept = 0, widened = 0;

    for (const juce::String name : { "Tone", "Bass Note Adder", "A Rather Long Module Name Indeed" })
    {
        SCOPED_TRACE (name);
        put (4, name, EditorKind::parameters, { "only" });
        PluginDetailsComponent rack (main, context);
        open ({ 4 }, 4, false);
        rack.setSize (1000, 206);
        rack.refresh (false);

        auto& panel = *rack.getModule (4);
        auto& header = *panel.getHeader();
        const int own = panel.getEditor()->getPreferredWidth (202);
        const float title = header.getTitleWidthAlongTop();

        if ((float) (own - margins) >= title / 2.0f)
        {
            EXPECT_EQ (panel.getWidth(), own);
            ++kept;
        }
        else
        {
            EXPECT_EQ (panel.getWidth(), (int) std::ceil (title) + margins + 2);
            ++widened;
        }

        EXPECT_FALSE (header.getTitleFit().isCut());
        fixtures::snapshot (rack, "rack-row-title-alone-" + juce::String (kept + widened));
    }

    EXPECT_GT (kept, 0);
    EXPECT_GT (widened, 0);
}
