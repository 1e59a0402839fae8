// The parameter grid: sections placed by the module's layout list in square cells, knobs that send
// every step of a drag, text panels that follow the module, file fields that list folders, and a
// picture of the grid with its dark rounded sections.

#include "ui/editors/VSTEditorViewport.h"

#include "support/MessagePump.h"
#include "support/ParameterModules.h"
#include "support/TemporaryFolder.h"
#include "support/UiContextFixture.h"
#include "ui/editors/ParameterFileBrowser.h"
#include "ui/editors/ParameterGridWidth.h"
#include "ui/editors/ParameterSlider.h"
#include "ui/editors/ParameterTextLabel.h"
#include "ui/toolkit/FittedLabel.h"

#include <gtest/gtest.h>

namespace
{
using fixtures::ParameterModule;
using Rect = juce::Rectangle<int>;

// Each test first calls makeModule, then builds a viewport or a single cell on the shared
// `module`, sizes it and checks bounds, text or what the module recorded. The module counts its
// writes and layout requests, so the tests see both directions: what the component shows and what
// it sends.
class VSTEditorViewportTest : public fixtures::StyledTest
{
protected:
    // Returns a reference into the object that `module` holds, so it serves until the next
    // makeModule call replaces that object. Components must be built after this call, as they are
    // handed `module` as it stands then.
    ParameterModule& makeModule (std::vector<ParameterModule::Parameter> parameters)
    {
        module = new ParameterModule (std::move (parameters));
        return static_cast<ParameterModule&> (*module);
    }

    // Lists the bounds in section order. A widget's bounds, by contrast, are relative to its
    // section, so a section's first widget starts at 0, 0 wherever the section lies.
    std::vector<Rect> sectionBounds (VSTEditorViewport& viewport)
    {
        std::vector<Rect> bounds;

        for (int i = 0; i < viewport.getNumSections(); ++i)
            bounds.push_back (viewport.getSection (i).getBounds());

        return bounds;
    }

    // Built from `style`, which the base class has already constructed by then. Viewports and
    // sliders are locals of the tests, so they are destroyed before this window and the module.
    fixtures::RecordingMainWindow main { style };
    VSTHostProcessor::Ptr module;
};
} // namespace

TEST_F (VSTEditorViewportTest, TwoParametersOfTheDefaultLayoutStackInCentredCellsWithAnEmptySectionLast)
{
    // No ownLayout is set, so the default layout applies.
    makeModule (fixtures::numericParameters (2));
    VSTEditorViewport viewport (main, 7, module);
    EXPECT_EQ (viewport.getNumSections(), 0) << "nothing is built before the first resize";

    // The first real size runs the layout synchronously, so the sections can be read on the next
    // line without pumping messages.
    viewport.setBounds (0, 0, 600, 300);

    // The cell is 71 and the gap 3. One cell centres at (600 - 71) / 2 = 264, the second row
    // starts at 8 + 71 + 3 = 82, and the empty section follows in that row at 264 + 71 + 3 = 338
    // with no width.
    EXPECT_EQ (sectionBounds (viewport),
               (std::vector<Rect> { { 264, 8, 71, 71 }, { 264, 82, 71, 71 }, { 338, 82, 0, 71 } }));
    ASSERT_EQ (viewport.getSection (0).getNumWidgets(), 1);
    EXPECT_EQ (viewport.getSection (2).getNumWidgets(), 0);
    EXPECT_EQ (viewport.getSection (0).getWidget (0).getBounds(), Rect (0, 0, 71, 71));

    const auto picture = fixtures::snapshotOn (viewport, juce::Colours::black, "parameter-grid-default-layout");
    const auto panel = juce::Colour (ParameterSection::panelColour);
    // The knob starts int (0.2 * 71) = 14 into the cell, at x = 278, and the labels end above y =
    // 36, so this patch from x = 266 to 273 holds nothing but the panel.
    EXPECT_TRUE (fixtures::areaIs (picture, { 266, 50, 8, 20 }, panel)) << "left of the knob: the section's panel";
    EXPECT_TRUE (fixtures::pixelIs (picture, { 268, 12 }, panel)) << "inside the corner of u/6";
    EXPECT_TRUE (fixtures::pixelIs (picture, { 264, 8 }, juce::Colours::black, 48)) << "the rounded corner";
    // The sections start at x = 264, so everything left of 260 must still show the black the
    // snapshot was taken on.
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 260, 300 }, juce::Colours::black))
        << "the viewport paints no ground";
}

TEST_F (VSTEditorViewportTest, SectionsOfOneGroupShareARowByTheirWidthInCells)
{
    auto& m = makeModule (fixtures::numericParameters (4));
    // Numbers from 0 up are parameter indices and -1 ends a section within the same group. This
    // makes three sections in one row: parameter 0, parameters 1 and 2, and parameter 3. The list
    // must be set before the viewport gets its size, when it lays out.
    m.ownLayout = std::vector<int> { 0, -1, 1, 2, -1, 3 };
    VSTEditorViewport viewport (main, 0, module);
    viewport.setBounds (0, 0, 600, 100);

    // One row of cells int (100 / 1.05) = 95 high: 8 down it would end 3 below the grid, so it
    // moves up into the top margin.
    EXPECT_EQ (sectionBounds (viewport),
               (std::vector<Rect> { { 110, 5, 95, 95 }, { 209, 5, 190, 95 }, { 403, 5, 95, 95 } }));
    // Widget bounds are relative to the section, so the second knob sits one cell of 95 in, with
    // no gap between knobs of one section.
    EXPECT_EQ (viewport.getSection (1).getWidget (1).getBounds(), Rect (95, 0, 95, 95));
}

TEST_F (VSTEditorViewportTest, WidgetsFollowTheParameterKindsAndTheWidestSectionSetsTheRowsCells)
{
    // The three kinds take different widths: three cells for the file field, two for the text
    // panel and one for a knob. Kind 7 matches no known kind and shows the fallback.
    makeModule ({ { "Script_File", Parameterized::fileParameter, 0.0, {} },
                  { "Status", Parameterized::textParameter, 0.0, "ready" },
                  { "Odd", 7, 0.5, {} } });
    VSTEditorViewport viewport (main, 0, module);
    viewport.setBounds (0, 0, 600, 300);

    ASSERT_EQ (viewport.getNumSections(), 3);
    // The pointer form of the cast gives null for another widget type, which the assertions below
    // turn into a failure before anything is dereferenced.
    auto* file = dynamic_cast<ParameterFileBrowser*> (&viewport.getSection (0).getWidget (0));
    auto* text = dynamic_cast<ParameterTextLabel*> (&viewport.getSection (1).getWidget (0));
    ASSERT_NE (file, nullptr);
    ASSERT_NE (text, nullptr);
    EXPECT_NE (dynamic_cast<ParameterSlider*> (&viewport.getSection (2).getWidget (0)), nullptr)
        << "unknown kind: a knob";
    // The underscore of the parameter's name is shown as a space.
    EXPECT_EQ (file->getNameLabel().getText(), "Script File");
    EXPECT_EQ (text->getText(), "ready");

    // The longest run is the file field's three cells (cell 71, gap 3): the rows are three cells
    // wide and centred, the text's two and the knob's one share the second.
    EXPECT_EQ (sectionBounds (viewport)[0], Rect (193, 8, 213, 71));
    // The gap inside the row is not part of the centred width: 193 + 142 + 3 puts the knob at 338,
    // and it ends at 409, 3 past the file field's right edge at 406.
    EXPECT_EQ (sectionBounds (viewport)[1], Rect (193, 82, 142, 71));
    EXPECT_EQ (sectionBounds (viewport)[2], Rect (338, 82, 71, 71));
}

TEST_F (VSTEditorViewportTest, AShortGridStillAsksForOneGroup)
{
    auto& m = makeModule (fixtures::numericParameters (2));
    VSTEditorViewport viewport (main, 0, module);
    viewport.setBounds (0, 0, 300, 40);

    // Guards the back() below, which is undefined on an empty vector.
    ASSERT_FALSE (m.groupsAsked.empty());
    // At 40 high the number of groups must not fall to 0; the last request counts, as there may be
    // several.
    EXPECT_EQ (m.groupsAsked.back(), 1);
}

TEST_F (VSTEditorViewportTest, ASliderCellPlacesNameValueAndKnobByItsWidth)
{
    makeModule ({ { "Filter_Cutoff", Parameterized::valueParameter, 0.25, {} } });

    // 71 and 95 make the fractions inexact, which shows that each product is truncated on its own.
    // At 71 the name is at y = 3, the value at y = 11 and the knob at 14, 28 with a side of 42.
    for (const int w : { 71, 100, 95 })
    {
        ParameterSlider slider (style, module, 0);
        slider.setSize (w, w);

        EXPECT_EQ (slider.getNameLabel().getBounds(), Rect (0, (int) (0.05 * w), w, w / 4)) << w;
        // The value's box overlaps the name's: at w = 100 the name covers y from 5 to 30 and the
        // value from 16 to 41.
        EXPECT_EQ (slider.getValueLabel().getBounds(), Rect (0, (int) (0.16 * w), w, w / 4)) << w;
        EXPECT_EQ (slider.getKnob().getBounds(),
                   Rect ((int) (0.2 * w), (int) (0.4 * w), (int) (0.6 * w), (int) (0.6 * w)))
            << w;
        EXPECT_EQ (slider.getNameLabel().getText(), "Filter Cutoff");
        EXPECT_EQ (slider.getKnob().getValue(), 0.25);
        // The text is the module's own wording of the value, not one the slider formats.
        EXPECT_EQ (slider.getValueLabel().getText(), module->getParameterText (0));
    }
}

// A grid given the width it asks for keeps every section inside it: a row of several sections (the
// Piano's two sections of two knobs), whose gaps the centring by cells does not count; a section
// of a text panel (two cells) and a knob (a script machine's notes beside its first knob), wider
// than its parameters; and rows of cells that, 2 (u/6) down, would end below the grid.
TEST_F (VSTEditorViewportTest, AGridGivenTheWidthItAsksForKeepsEverySectionInside)
{
    const struct
    {
        const char* what;
        std::vector<ParameterModule::Parameter> parameters;
        // Here -2 ends a group, and so a row, where -1 ends only a section. The Piano's first row
        // is thus parameters 0 and 1, then 2 and 3. In the second list the first row needs three
        // cells for its two parameters, since the text panel takes two.
        std::vector<int> layout;
    } grids[] = {
        { "the Piano", fixtures::numericParameters (12), { 0, 1, -1, 2, 3, -2, 4, 5, -1, 6, 7, -2, 8, -1, 9, 10, 11 } },
        { "notes beside a knob",
          { { "Notes", Parameterized::textParameter, 0.0, "what it does" },
            { "Amount", 0, 0.5, {} },
            { "Inverse", 0, 0.0, {} },
            { "Depth", 0, 0.5, {} } },
          { 0, 1, -2, 2, 3 } },
    };

    for (const auto& grid : grids)
    {
        makeModule (grid.parameters);
        // Set before any viewport is sized and before the width is computed, since both depend on
        // the layout.
        static_cast<ParameterModule&> (*module).ownLayout = grid.layout;

        // Heights of three rows (the Piano's three groups) and of one or two.
        for (const int height : { 120, 230, 264, 265, 299 })
        {
            SCOPED_TRACE (juce::String (grid.what) + ", " + juce::String (height) + " high");
            VSTEditorViewport viewport (main, 5, module);
            // The same height goes into the width computation and the size: the cells' side
            // follows from the height, so a width computed for another height would not fit this
            // grid.
            viewport.setSize (computeParameterGridWidth (style.unitSize, module.get(), height), height);
            // Without sections the loop below would pass without checking anything.
            ASSERT_GT (viewport.getNumSections(), 0);

            for (int i = 0; i < viewport.getNumSections(); ++i)
                EXPECT_TRUE (viewport.getLocalBounds().contains (viewport.getSection (i).getBounds()))
                    << "section " << i << " at " << viewport.getSection (i).getBounds().toString() << " of "
                    << viewport.getLocalBounds().toString();
        }
    }
}

// A long name (the Piano's "Velocity to Hardness") shows whole in its cell, at a smaller size;
// one too long even for that is cut and shows whole in its tooltip.
TEST_F (VSTEditorViewportTest, ALongParameterNameShowsWholeInItsCellOrInItsTooltip)
{
    makeModule ({ { "Velocity to Hardness", Parameterized::valueParameter, 0.5, {} },
                  { "Velocity to Hardness of the hammers, the felt and the strings of the lowest notes",
                    Parameterized::valueParameter,
                    0.5,
                    {} } });

    for (const int w : { 71, 85, 100 })
    {
        ParameterSlider slider (style, module, 0);
        slider.setSize (w, w);
        // The reference form of the cast throws if the label is of another type, so the test fails
        // here and does not go on with a wrong object.
        auto& name = dynamic_cast<FittedLabel&> (slider.getNameLabel());
        EXPECT_FALSE (name.isCut()) << w;
        // isCut alone does not show that the text lies within the cell, so the fitted glyphs'
        // bounds are checked too; the half pixel allows for fractional glyph edges.
        EXPECT_TRUE (name.getLocalBounds().toFloat().expanded (0.5f).contains (name.getFit().getBounds())) << w;

        ParameterSlider longer (style, module, 1);
        longer.setSize (w, w);
        auto& longName = dynamic_cast<FittedLabel&> (longer.getNameLabel());
        EXPECT_TRUE (longName.isCut()) << w;
        EXPECT_EQ (longName.getTooltip(),
                   "Velocity to Hardness of the hammers, the felt and the strings of the lowest notes");
    }
}

TEST_F (VSTEditorViewportTest, AKnobDragSendsEveryStepAndTheValueTextFollows)
{
    auto& m = makeModule ({ { "Mix", Parameterized::valueParameter, 0.5, {} } });
    ParameterSlider slider (style, module, 0);
    slider.setSize (100, 100);
    auto& knob = slider.getKnob();
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.01);
    EXPECT_TRUE (m.writes.empty()) << "building the knob sends nothing";

    // Fixes the point the drag is measured from; the steps below move up from y = 40, 10 pixels at
    // a time.
    knob.mouseDown (fixtures::mouseEventAt (knob, { 30, 40 }));

    for (const int y : { 30, 20, 10 })
    {
        knob.mouseDrag (fixtures::mouseEventAt (knob, { 30, y }));
        // Stops the test before back() is called on an empty vector.
        ASSERT_FALSE (m.writes.empty());
        EXPECT_EQ (m.writes.back().second, knob.getValue());
        EXPECT_EQ (slider.getValueLabel().getText(), m.getParameterText (0)) << "after the step to " << y;
    }

    knob.mouseUp (fixtures::mouseEventAt (knob, { 30, 10 }));
    // Read after the mouse-up, so this also shows that releasing the knob adds no write of its
    // own.
    ASSERT_EQ (m.writes.size(), 3u) << "one write per step";
    // A full drag of a JUCE slider is 250 pixels by default, so 10 pixels over the range 0 to 1
    // give 0.04: 0.5 becomes 0.54, and after 30 pixels 0.62. The tolerance covers rounding when
    // the value snaps to the interval.
    EXPECT_NEAR (m.writes[0].second, 0.54, 1e-9);
    EXPECT_NEAR (m.writes[2].second, 0.62, 1e-9);
    EXPECT_EQ (slider.getValueLabel().getText(), "0.620");
}

TEST_F (VSTEditorViewportTest, AKnobTakesTheModulesRange)
{
    auto& m = makeModule ({ { "Semitones", Parameterized::valueParameter, 3.0, {} } });
    // Minimum, maximum and interval, set before the slider is built because the slider takes its
    // range from the module while it is constructed. The value 3.0 is in these units, not scaled
    // to 0 to 1.
    m.range = std::make_tuple (-12.0, 12.0, 1.0);
    ParameterSlider slider (style, module, 0);

    EXPECT_EQ (slider.getKnob().getMinimum(), -12.0);
    EXPECT_EQ (slider.getKnob().getMaximum(), 12.0);
    EXPECT_EQ (slider.getKnob().getInterval(), 1.0);
    EXPECT_EQ (slider.getKnob().getValue(), 3.0);
}

TEST_F (VSTEditorViewportTest, ATextPanelFollowsTheModuleAtTheTickAndPaintsWhatItRead)
{
    auto& m = makeModule ({ { "Status", Parameterized::textParameter, 0.0, "ready" } });
    ParameterTextLabel panel (style, module, 0);
    panel.setSize (142, 71);
    EXPECT_EQ (panel.getWidthInCells(), 2);

    // Changes the module's text behind the panel's back: nothing is announced, so the panel keeps
    // its old text until update() reads the module again.
    m.params[0].text = "playing";
    EXPECT_EQ (panel.getText(), "ready") << "read at the tick, not in paint";
    panel.update();
    EXPECT_EQ (panel.getText(), "playing");

    const auto picture = fixtures::snapshotOn (panel, juce::Colours::black, "parameter-text-panel");
    // Any pixel of the exact text colour is enough, so the check does not depend on the font's
    // shapes.
    EXPECT_GT (fixtures::countPixels (picture, { 6, 6, 130, 59 }, juce::Colour (ParameterTextLabel::textColour)), 0);
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 142, 5 }, juce::Colours::black)) << "no ground of its own";
}

//==============================================================================
class ParameterFileBrowserTest : public VSTEditorViewportTest
{
protected:
    // Leaves three entries at the top: a plain file, a dot file and a folder with two files of its
    // own. The tests below count on these names and on that number, so adding an entry here
    // changes their expected lists.
    ParameterFileBrowserTest()
    {
        folder.getChildFile ("notes.txt").replaceWithText ("notes");
        folder.getChildFile (".hidden").replaceWithText ("hidden");
        folder.getChildFile ("songs").createDirectory();
        folder.getChildFile ("songs").getChildFile ("a.mid").replaceWithText ("a");
        folder.getChildFile ("songs").getChildFile ("b.mid").replaceWithText ("b");
    }

    // Runs before the members are destroyed, so `folder` still names the directory to delete, also
    // when an assertion ended the test early.
    ~ParameterFileBrowserTest() override { folder.deleteRecursively(); }

    // Keeps the list's own order. A directory listing has no guaranteed order, so tests that
    // compare with fixed names sort the result first.
    juce::StringArray itemNames (CorvList& list)
    {
        juce::StringArray names;

        for (int i = 0; i < list.getNumItems(); ++i)
            names.add (list.getItem (i).name);

        return names;
    }

    /** Types the text into the field as a user would: the change is announced. */
    void type (ParameterFileBrowser& browser, const juce::String& text)
    {
        // The false keeps the editor from announcing the change itself; the direct call below does
        // it at once instead, so the module and the list are up to date when type() returns.
        browser.getPathEditor().setText (text, false);
        browser.textEditorTextChanged (browser.getPathEditor());
    }

    juce::File folder { fixtures::makeTemporaryFolder ("pelvanore-files-") };
};

TEST_F (ParameterFileBrowserTest, TheRootListsItsEntriesWithNoneSelected)
{
    auto& m = makeModule ({ { "File", Parameterized::fileParameter, 0.0, {} } });
    ParameterFileBrowser browser (main, module, 0);
    // The browser is never sized here, so these are the bounds of its own initial width of 300:
    // 300 - 2 * 12 = 276 for the field and the list, with 6 between the rows (8 + 24 + 6 = 38, 38
    // + 24 + 6 = 68).
    EXPECT_EQ (browser.getPathEditor().getBounds(), Rect (12, 8, 276, 24));
    EXPECT_EQ (browser.getFileList().getBounds(), Rect (12, 38, 276, 24));
    EXPECT_EQ (browser.getNameLabel().getBounds(), Rect (0, 68, 300, 15));

    type (browser, "/");

    const auto root = juce::File ("/").findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    // Only the number of entries is compared, as the two listings need not come in the same order.
    EXPECT_EQ (browser.getFileList().getNumItems(), root.size());
    EXPECT_TRUE (itemNames (browser.getFileList()).contains ("tmp"));
    EXPECT_EQ (browser.getFileList().getSelectedIndex(), -1);
    ASSERT_FALSE (m.texts.empty());
    EXPECT_EQ (m.texts.back().second, "/");
}

TEST_F (ParameterFileBrowserTest, AFilesPathListsItsFolderWithItSelected)
{
    makeModule ({ { "File", Parameterized::fileParameter, 0.0, {} } });
    ParameterFileBrowser browser (main, module, 0);

    type (browser, folder.getChildFile ("notes.txt").getFullPathName());

    auto& list = browser.getFileList();
    auto names = itemNames (list);
    names.sort (false);
    EXPECT_EQ (names, (juce::StringArray { ".hidden", "notes.txt", "songs" })) << "hidden entries too";
    ASSERT_GE (list.getSelectedIndex(), 0);
    // The index is looked up in the list itself, not in `names`, which has been sorted and no
    // longer matches the list's positions.
    EXPECT_EQ (list.getItem (list.getSelectedIndex()).name, "notes.txt");
}

TEST_F (ParameterFileBrowserTest, ARelativeNameReachesTheModuleAndTheListStays)
{
    auto& m = makeModule ({ { "File", Parameterized::fileParameter, 0.0, {} } });
    ParameterFileBrowser browser (main, module, 0);
    type (browser, folder.getFullPathName());
    // Compared unsorted further down: the list must be left untouched, so even its order stays the
    // same.
    const auto before = itemNames (browser.getFileList());

    type (browser, "notes.txt");

    // The text is passed on as typed, together with the parameter's index 0; it is not completed
    // to a path in the listed folder.
    EXPECT_EQ (m.texts.back(), std::make_pair (0, juce::String ("notes.txt")));
    EXPECT_EQ (itemNames (browser.getFileList()), before);

    type (browser, "/no/such/folder");
    EXPECT_EQ (browser.getFileList().getNumItems(), 0) << "a path that does not exist lists nothing";
    EXPECT_EQ (m.texts.back().second, "/no/such/folder") << "and still reaches the module";
}

TEST_F (ParameterFileBrowserTest, PickingAFolderMovesIntoIt)
{
    auto& m = makeModule ({ { "File", Parameterized::fileParameter, 0.0, {} } });
    ParameterFileBrowser browser (main, module, 0);
    type (browser, folder.getFullPathName());
    auto& list = browser.getFileList();
    // Found by name because its position in the listing is not fixed; indexOf gives -1 when it is
    // missing, which the assertion catches before getItem.
    const int songs = itemNames (list).indexOf ("songs");
    ASSERT_GE (songs, 0);

    list.selectItemWithId (list.getItem (songs).id, true);

    const auto path = folder.getChildFile ("songs").getFullPathName();
    EXPECT_EQ (browser.getPathEditor().getText(), path);
    // The field shows the new path at once but announces it through the message queue, so the
    // module gets the text, and the list its new entries, only once messages are pumped.
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([&] { return ! m.texts.empty() && m.texts.back().second == path; }))
        << "the field announces its new text";
    auto names = itemNames (list);
    names.sort (false);
    EXPECT_EQ (names, (juce::StringArray { "a.mid", "b.mid" }));
    // The path now names a folder, not a file in it, so no entry is selected.
    EXPECT_EQ (list.getSelectedIndex(), -1);
}

TEST_F (ParameterFileBrowserTest, TheModulesTextIsAnnouncedAfterConstruction)
{
    const auto path = folder.getChildFile ("notes.txt").getFullPathName();
    auto& m = makeModule ({ { "File", Parameterized::fileParameter, 0.0, path } });
    ParameterFileBrowser browser (main, module, 0);
    EXPECT_EQ (browser.getPathEditor().getText(), path);

    // The constructor puts the module's text into the field, but the announcement waits in the
    // message queue. Three entries means that the folder of notes.txt has been listed.
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([&] { return browser.getFileList().getNumItems() == 3; }));
    // The module gets its own text back, unchanged, through the same path as a typed one.
    EXPECT_EQ (m.texts.back().second, path);
}
