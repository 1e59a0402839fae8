// The selector popup: its size, grid layout, colours, keys, mouse, wheel and search, and how a
// rack-slot list opens it.

#include "ui/toolkit/CorvSelectionSlider.h"

#include "support/ListFixtures.h"
#include "support/TestModules.h"
#include "support/UiRig.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/SelectionSearchEditor.h"
#include "ui/toolkit/SelectorComponent.h"

#include <gtest/gtest.h>

namespace
{
class RecordingChoice : public CorvSelectionSliderListener
{
public:
    void itemSelected (CorvSelectionSlider&, int index) override { chosen.push_back (index); }
    std::vector<int> chosen;
};

/** A list of a rack slot, as the rack's lists are. */
class SlotList : public CorvList
{
public:
    SlotList (MainWindow& main, int slotToUse, SlotEditorHolder& holderToUse)
        : CorvList (main, "Amp", false, true),
          slot (slotToUse),
          holder (holderToUse)
    {
        addItem ("None", 1);
        addItem ("Amp (2)", 2);
    }

    int getRackSlot() const override { return slot; }
    SlotEditorHolder* getRackSlotHolder() const override { return &holder; }

    const int slot;
    SlotEditorHolder& holder;
};

juce::StringArray numberedEntries (int count)
{
    juce::StringArray entries;
    for (int i = 0; i < count; ++i)
        entries.add ("Entry " + juce::String (i));
    return entries;
}

juce::KeyPress keyFor (juce::juce_wchar character)
{
    return juce::KeyPress (character, juce::ModifierKeys(), character);
}
} // namespace

class CorvSelectionSliderTest : public fixtures::StyledTest
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        style.setUnitSize (unit);
    }

    static constexpr int unit = 25;
    fixtures::RecordingMainWindow main { style };
    RecordingChoice choice;
};

TEST_F (CorvSelectionSliderTest, TheHeightGrowsFromEightEntriesToTwiceAtFourteen)
{
    EXPECT_FLOAT_EQ (CorvSelectionSlider::heightFactorFor (7), 1.0f);
    EXPECT_FLOAT_EQ (CorvSelectionSlider::heightFactorFor (8), 8.0f / 7.0f);
    EXPECT_FLOAT_EQ (CorvSelectionSlider::heightFactorFor (14), 2.0f);
    EXPECT_FLOAT_EQ (CorvSelectionSlider::heightFactorFor (40), 2.0f);
}

TEST_F (CorvSelectionSliderTest, SlotGroupsTakeTheirPaletteEntries)
{
    const std::pair<int, int> cases[] = { { -1, 1 }, { 0, 2 },  { 3, 2 },  { 4, 3 },  { 6, 3 }, { 7, 4 },
                                          { 10, 4 }, { 11, 5 }, { 13, 5 }, { 14, 7 }, { 15, 1 } };
    for (const auto& [slot, entry] : cases)
        EXPECT_EQ (CorvSelectionSlider::groupPaletteIndex (slot), entry) << slot;
}

TEST_F (CorvSelectionSliderTest, ThirtyEntriesInTenRowsShowTwoOfThreeColumnsBetweenMargins)
{
    CorvSelectionSlider popup (choice, style, false, style.palette[3]);
    popup.getGrid().setEntries (numberedEntries (30));
    popup.setSize (20 * unit, 10 * unit);
    auto& grid = popup.getGrid();

    EXPECT_EQ (grid.getRows(), 10);
    EXPECT_EQ (grid.getNeededColumns(), 3);
    EXPECT_EQ (grid.getVisibleColumns(), 2);
    EXPECT_EQ (grid.getMargin(), 2 * unit);
    EXPECT_EQ (grid.getColumnWidth(), (20 * unit - 4 * unit) / 2);

    // Right scrolls one column and no further.
    grid.setHighlighted (0);
    const int colWidth = grid.getColumnWidth();
    for (int i = 0; i < 3; ++i)
        grid.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (grid.getHighlighted(), 20);
    EXPECT_EQ (grid.getScrollTarget(), -colWidth);

    // The view follows its target in timer steps.
    int steps = 0;
    while (grid.stepScroll())
        ++steps;
    EXPECT_EQ (grid.getScroll(), -colWidth);
    EXPECT_GT (steps, 1);

    // Cells: the highlighted one in the popup's colour, the others dark grey.
    const auto picture = fixtures::snapshotOn (popup, panelColour, "selector-popup-30-entries");
    const int x0 = grid.getMargin() + grid.getScroll();
    EXPECT_TRUE (fixtures::pixelIs (picture, { x0 + 2 * colWidth + 4, 4 }, style.palette[3]));
    EXPECT_TRUE (fixtures::pixelIs (picture, { x0 + colWidth + 4, 4 }, juce::Colour (SelectorComponent::cellColour)));
    EXPECT_GT (fixtures::countPixels (picture, { x0 + 2 * colWidth, 0, colWidth, unit }, juce::Colours::white), 0);
    EXPECT_GT (fixtures::countPixels (picture, { x0 + colWidth, 0, colWidth, unit },
                                      juce::Colour (SelectorComponent::textColour)),
               0);
}

// Columns out of view are drawn nowhere, not cut at the popup's edge: the scroll zone on their side
// shows an arrow instead, and the zones show nothing else.
TEST_F (CorvSelectionSliderTest, ScrollZonesShowAnArrowWhileColumnsLieBeyondThemAndNoCells)
{
    CorvSelectionSlider popup (choice, style, false, style.palette[3]);
    popup.getGrid().setEntries (numberedEntries (40));
    popup.setSize (20 * unit, 10 * unit);
    auto& grid = popup.getGrid();
    const int margin = grid.getMargin(), width = grid.getWidth(), height = grid.getHeight();
    ASSERT_EQ (grid.getNeededColumns(), 4);
    ASSERT_EQ (margin, 2 * unit);

    const juce::Rectangle<int> before { 0, 0, margin, height }, after { width - margin, 0, margin, height };
    const juce::Colour arrow (SelectorComponent::textColour), cell (SelectorComponent::cellColour);

    const struct
    {
        int highlighted; // its column becomes the last one shown
        bool moreBefore, moreAfter;
        const char* picture;
    } views[] = {
        { 0, false, true, "selector-popup-first-columns" },
        { 25, true, true, "selector-popup-middle-columns" },
        { 35, true, false, "selector-popup-last-columns" },
    };

    for (const auto& view : views)
    {
        SCOPED_TRACE (view.picture);
        grid.setHighlighted (view.highlighted);
        while (grid.stepScroll())
        {
        }

        EXPECT_EQ (grid.showsMoreBefore(), view.moreBefore);
        EXPECT_EQ (grid.showsMoreAfter(), view.moreAfter);

        const auto picture = fixtures::snapshotOn (popup, panelColour, view.picture);
        EXPECT_EQ (fixtures::countPixels (picture, before, cell), 0);
        EXPECT_EQ (fixtures::countPixels (picture, after, cell), 0);
        EXPECT_EQ (fixtures::countPixels (picture, before, arrow) > unit / 4, view.moreBefore);
        EXPECT_EQ (fixtures::countPixels (picture, after, arrow) > unit / 4, view.moreAfter);
        EXPECT_EQ (fixtures::countPixelsOtherThan (picture, before, panelColour, 0) > 0, view.moreBefore);
        EXPECT_EQ (fixtures::countPixelsOtherThan (picture, after, panelColour, 0) > 0, view.moreAfter);
    }
}

// A name longer than its cell is squeezed, then shortened with an ellipsis before its qualifier,
// within a sixth of a unit of the cell's sides: it never runs into the next cell.
TEST_F (CorvSelectionSliderTest, LongNamesStayInsideTheirCells)
{
    const juce::StringArray names { "Delay", "1/3 Octave Spectrum Display Mono (LV2)",
                                    "1/3 Octave Spectrum Display Stereo With A Name Longer Still (LV2)",
                                    "MDA Overdrive (LV2 https://pelvanore.example/tests/Tgan)" };
    CorvSelectionSlider popup (choice, style, false, style.palette[4]);
    popup.getGrid().setEntries (names);
    popup.setSize (16 * unit, 2 * unit); // two rows: two columns side by side
    auto& grid = popup.getGrid();
    const int colWidth = grid.getColumnWidth(), inset = unit / 6;
    ASSERT_EQ (colWidth, 8 * unit);

    for (int i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        const auto box = grid.getLaidOutText (i).getBoundingBox (0, -1, true);
        const int cellX = (i / grid.getRows()) * colWidth;
        EXPECT_GE (box.getX(), (float) (cellX + inset) - 0.5f);
        EXPECT_LE (box.getRight(), (float) (cellX + colWidth - inset) + 0.5f);
    }

    // Shortened with an ellipsis before its qualifier, which stays: what tells it from another.
    const auto laidOut = [&grid] (int index) {
        auto glyphs = grid.getLaidOutText (index);
        juce::String text;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            text << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        return text;
    };
    EXPECT_TRUE (laidOut (2).startsWith ("1/3")) << laidOut (2);
    EXPECT_TRUE (laidOut (2).contains ("...")) << laidOut (2);
    EXPECT_TRUE (laidOut (2).endsWith ("(LV2)")) << laidOut (2);

    // A second plug-in of one name keeps the end of its URI, where it differs from the first.
    EXPECT_TRUE (laidOut (3).startsWith ("MDA")) << laidOut (3);
    EXPECT_TRUE (laidOut (3).endsWith ("/Tgan)")) << laidOut (3);

    // Between the columns' cells, and beside the last one, lies the popup's ground alone.
    const auto picture = fixtures::snapshotOn (popup, panelColour, "selector-popup-long-names");
    for (int row = 0; row < 2; ++row)
        for (const int x : { colWidth - 1, 2 * colWidth - 1 })
            EXPECT_EQ (fixtures::countPixelsOtherThan (picture, { x, row * unit + unit / 4, 1, unit / 2 }, panelColour),
                       0)
                << "row " << row << " at x " << x;
}

TEST_F (CorvSelectionSliderTest, NamesakesAreCutAtAWordAndBeforeTheLastStepOfTheirUris)
{
    // Three plug-ins named "MDA Overdrive" in columns too narrow for a URI: each entry keeps its
    // name's whole words and its URI's last path step, which tells the three apart.
    const juce::StringArray names { "MDA Overdrive (LV2)",
                                    "MDA Overdrive (LV2 http://drobilla.net/plugins/mda/OverdrivZ)",
                                    "MDA Overdrive (LV2 http://drobilla.net/plugins/mda/OverdrivW)" };
    CorvSelectionSlider popup (choice, style, false, style.palette[5]);
    popup.getGrid().setEntries (names);
    popup.setSize (16 * unit, 2 * unit);
    auto& grid = popup.getGrid();
    const auto laidOut = [&grid] (int index) {
        auto glyphs = grid.getLaidOutText (index);
        juce::String text;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            text << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        return text.trim();
    };

    EXPECT_EQ (laidOut (0), "MDA Overdrive (LV2)");
    EXPECT_EQ (laidOut (1), "MDA Overdrive (.../OverdrivZ)");
    EXPECT_EQ (laidOut (2), "MDA Overdrive (.../OverdrivW)");
    fixtures::snapshotOn (popup, panelColour, "selector-popup-namesakes");
}

TEST_F (CorvSelectionSliderTest, ArrowKeysMoveTheHighlightAndReturnChoosesIt)
{
    CorvSelectionSlider popup (choice, style, false, style.palette[1]);
    popup.getGrid().setEntries ({ "Alpha", "beta", "Apple", "gamma", "avocado" });
    popup.setSize (10 * unit, 3 * unit);
    auto& grid = popup.getGrid();

    const struct
    {
        juce::KeyPress key;
        int expected;
    } steps[] = {
        { juce::KeyPress (juce::KeyPress::downKey), 0 }, // from none to the first
        { juce::KeyPress (juce::KeyPress::upKey), 0 },
        { juce::KeyPress (juce::KeyPress::rightKey), 3 },
        { juce::KeyPress (juce::KeyPress::rightKey), 3 },
        { juce::KeyPress (juce::KeyPress::leftKey), 0 },
        { keyFor ('a'), 2 }, // the next entry starting with a or A
        { keyFor ('a'), 4 },
        { keyFor ('a'), 0 }, // wraps around
        { keyFor ('A'), 0 }, // upper case matches nothing
        { keyFor ('g'), 3 },
        { juce::KeyPress (juce::KeyPress::downKey), 4 },
        { juce::KeyPress (juce::KeyPress::downKey), 4 },
    };

    for (const auto& step : steps)
    {
        EXPECT_TRUE (popup.keyPressed (step.key)) << step.key.getTextDescription();
        EXPECT_EQ (grid.getHighlighted(), step.expected) << step.key.getTextDescription();
    }

    EXPECT_FALSE (popup.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (choice.chosen.empty());
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (choice.chosen, std::vector<int> { 4 });
}

TEST_F (CorvSelectionSliderTest, TypingFiltersAndBackspaceToEmptyRestoresAllWithTheHint)
{
    CorvSelectionSlider popup (choice, style, true, style.palette[2]);
    popup.getGrid().setEntries ({ "Delay", "Chorus", "Flanger", "Delay (2)", "Reverb" });
    popup.setSize (16 * unit, 6 * unit);
    auto& grid = popup.getGrid();
    auto& line = *popup.getSearchLine();

    EXPECT_EQ (line.getBounds(), juce::Rectangle<int> (unit, 0, 15 * unit, unit));
    EXPECT_EQ (grid.getBounds(), juce::Rectangle<int> (0, unit, 16 * unit, 5 * unit));
    fixtures::snapshotOn (popup, panelColour, "selector-popup-search-hint");

    EXPECT_TRUE (popup.keyPressed (keyFor ('E')));
    EXPECT_TRUE (popup.keyPressed (keyFor ('l')));
    EXPECT_EQ (grid.getShownEntries(), (juce::StringArray { "Delay", "Delay (2)" }));
    EXPECT_EQ (grid.getHighlighted(), 0);
    fixtures::snapshotOn (popup, panelColour, "selector-popup-search-el");

    // Return chooses the second "Delay (2)" of the whole list.
    popup.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    popup.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (choice.chosen, std::vector<int> { 3 });

    // Backspace as X delivers it.
    const juce::KeyPress backspace (juce::KeyPress::backspaceKey);
    EXPECT_TRUE (popup.keyPressed (backspace));
    EXPECT_TRUE (popup.keyPressed (backspace));
    EXPECT_TRUE (line.getSearchText().isEmpty());
    EXPECT_EQ (grid.getShownEntries().size(), 5);
    EXPECT_EQ (SelectionSearchEditor::hintText, "Type keyboard to search, or arrow-keys to browse");
}

TEST_F (CorvSelectionSliderTest, ReturnWhileTheSearchMatchesNothingChoosesNothing)
{
    CorvSelectionSlider popup (choice, style, true, style.palette[2]);
    popup.getGrid().setEntries ({ "None", "Amp", "Drive" });
    popup.setSize (16 * unit, 6 * unit);

    popup.keyPressed (keyFor ('x'));
    EXPECT_TRUE (popup.getGrid().getShownEntries().isEmpty());
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (choice.chosen.empty()) << "the rack list's \"None\" would empty the slot";
}

TEST_F (CorvSelectionSliderTest, TheMouseHighlightsAndChoosesWhileMarginsScroll)
{
    CorvSelectionSlider popup (choice, style, false, style.palette[1]);
    auto entries = numberedEntries (30);
    entries.set (5, {});
    popup.getGrid().setEntries (entries);
    popup.setSize (20 * unit, 10 * unit);
    auto& grid = popup.getGrid();
    const int margin = grid.getMargin();
    const int colWidth = grid.getColumnWidth();

    grid.mouseDown (fixtures::mouseEventAt (grid, { margin + colWidth + 5, 2 * unit + 3 }));
    EXPECT_EQ (grid.getHighlighted(), 12);
    grid.mouseDrag (fixtures::mouseEventAt (grid, { margin + 5, 5 * unit + 3 })); // an empty entry
    EXPECT_EQ (grid.getHighlighted(), 12);
    grid.mouseDown (fixtures::mouseEventAt (grid, { 5, 3 })); // in the margin
    EXPECT_EQ (grid.getHighlighted(), 12);

    grid.mouseUp (fixtures::mouseEventAt (grid, { grid.getWidth() - 5, 3 }));
    EXPECT_EQ (grid.getScrollTarget(), -colWidth);
    EXPECT_TRUE (choice.chosen.empty());

    grid.mouseUp (fixtures::mouseEventAt (grid, { margin + 5, 3 }));
    EXPECT_EQ (choice.chosen, std::vector<int> { 12 });
}

TEST_F (CorvSelectionSliderTest, SmallWheelMovementsAccumulate)
{
    CorvSelectionSlider popup (choice, style, false, style.palette[1]);
    popup.getGrid().setEntries (numberedEntries (10));
    popup.setSize (10 * unit, 10 * unit);
    auto& grid = popup.getGrid();
    grid.setHighlighted (4);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.2f;
    const auto event = fixtures::mouseEventAt (grid, { 10, 10 });
    grid.mouseWheelMove (event, wheel);
    EXPECT_EQ (grid.getHighlighted(), 4);
    grid.mouseWheelMove (event, wheel);
    EXPECT_EQ (grid.getHighlighted(), 5); // 1.2 rounds to one step

    wheel.deltaY = 1.0f; // three steps back at once
    grid.mouseWheelMove (event, wheel);
    EXPECT_EQ (grid.getHighlighted(), 2);
}

TEST_F (CorvSelectionSliderTest, TheFirstClickOnALoadedUnselectedSlotOnlySelectsIt)
{
    fixtures::FakeSlotHolder slot;
    slot.module = new fixtures::MarkingModule (2, 2);
    SlotList list (main, 8, slot);
    main.getOpenModules().setSeveralVisible (false);
    main.getOpenModules().setExpanded (5, true);

    list.mouseDown (fixtures::mouseEventAt (list, { 1, 1 }));
    EXPECT_EQ (main.dialogsShown, 0);
    EXPECT_EQ (main.getOpenModules().getSelectedSlot(), 8);
    EXPECT_TRUE (main.getOpenModules().isExpanded (8));
    EXPECT_FALSE (main.getOpenModules().isExpanded (5));
    EXPECT_EQ (main.refreshes, 1);

    list.mouseDown (fixtures::mouseEventAt (list, { 1, 1 }));
    ASSERT_EQ (main.dialogsShown, 1);
    auto* popup = dynamic_cast<CorvSelectionSlider*> (main.dialog.get());
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getGrid().getHighlightColour(), style.palette[4]);
    EXPECT_EQ (main.refreshes, 1);

    // An empty slot's list selects the slot and opens at once.
    fixtures::FakeSlotHolder empty;
    SlotList emptyList (main, 2, empty);
    main.closeDialog();
    emptyList.mouseDown (fixtures::mouseEventAt (emptyList, { 1, 1 }));
    EXPECT_EQ (main.dialogsShown, 2);
    EXPECT_EQ (main.getOpenModules().getSelectedSlot(), 2);
}
