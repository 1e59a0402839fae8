// The one-line list: its display rule, selection and notifications, arrows and face.

#include "ui/toolkit/CorvList.h"

#include "support/ListFixtures.h"
#include "support/UiRig.h"
#include "ui/toolkit/CorvSelectionSlider.h"
#include "ui/toolkit/SelectorComponent.h"

#include <gtest/gtest.h>

namespace
{
/** Counts the calls it hears; may remove itself from the list inside its call. */
class CountingListener : public CorvListListener
{
public:
    void listChanged (CorvList& list) override
    {
        ++changes;
        lastIndex = list.getSelectedIndex();
        // Leaves while the list is still going through its listeners, the case in which a plain
        // loop over them could skip one or run past the end.
        if (leavesInCall)
            list.removeListener (this);
    }

    void listClicked (CorvList&) override { ++clicks; }

    int changes = 0, clicks = 0, lastIndex = -2;
    bool leavesInCall = false;
};
} // namespace

class CorvListTest : public fixtures::StyledTest
{
protected:
    // Runs before a test's body makes its lists, so they find the palette filled and the unit at
    // 25 pixels. The sizes below are written as multiples of that unit.
    void SetUp() override
    {
        style.fillPalette();
        style.setUnitSize (25);
    }

    /** A list of three items, "A" (id 10), "B" (20), "C" (30). */
    static void fill (CorvList& list)
    {
        // The ids differ from the indices 0, 1 and 2, so code that mixes the two up selects the
        // wrong item or none.
        list.addItem ("A", 10);
        list.addItem ("B", 20);
        list.addItem ("C", 30);
    }

    // Lists keep reporting to this window, so it belongs to the fixture and outlives those made in
    // the tests.
    fixtures::RecordingMainWindow main { style };
};

TEST_F (CorvListTest, HidesOnlyATrailingNumberInParentheses)
{
    // What is hidden is a blank and a pair of parentheses at the very end that hold nothing but
    // digits and underscores, or nothing at all. Letters inside, a missing blank before them or
    // text after them leave the name whole.
    const struct
    {
        const char* text;
        const char* shown;
    } cases[] = {
        { "Delay (2)", "Delay" },         { "Delay ()", "Delay" },          { "Delay (1_2)", "Delay" },
        { "Cab (3_1)", "Cab" },           { "Delay (two)", "Delay (two)" }, { "Delay(2)", "Delay(2)" },
        { "Delay (2) x", "Delay (2) x" }, { "Amp (VST)", "Amp (VST)" },     { "", "" },
    };

    CorvList list (main, "Effects", false, false);

    for (const auto& c : cases)
    {
        // One list serves all the cases, so each text must also fully replace the one before it,
        // down to the empty text.
        list.setDisplayedText (c.text);
        EXPECT_EQ (list.getDisplayedText(), juce::String (c.shown)) << c.text;
    }
}

TEST_F (CorvListTest, ANewListSelectsNothingAndAnIndexShowsItsItem)
{
    CorvList list (main, "Effects", true, false);
    fill (list);
    // Adding items selects none of them: -1 stands for no selection.
    EXPECT_EQ (list.getSelectedIndex(), -1);

    CountingListener listener;
    list.addListener (&listener);
    // If the second registration counted, the first change below would be heard twice.
    list.addListener (&listener); // no duplicates

    list.setSelectedIndex (1, true);
    EXPECT_EQ (list.getDisplayedText(), "B");
    EXPECT_EQ (listener.changes, 1);

    // Re-selecting restores the face without notifying.
    list.setDisplayedText ("Something else");
    // Notification is asked for, yet none comes, because the index is the same as before. Only the
    // face is put back.
    list.setSelectedIndex (1, true);
    EXPECT_EQ (list.getDisplayedText(), "B");
    EXPECT_EQ (listener.changes, 1);

    // An out-of-range index is stored, and keeps the face.
    list.setSelectedIndex (7, false);
    // The list has indices 0 to 2, so a selected index of zero or more does not prove that there
    // is an item behind it. Callers must check it against the number of items.
    EXPECT_EQ (list.getSelectedIndex(), 7);
    EXPECT_EQ (list.getDisplayedText(), "B");
}

TEST_F (CorvListTest, SelectingByAMissingNameShowsItAndSelectsNothing)
{
    CorvList list (main, "Effects", false, false);
    fill (list);
    CountingListener listener;
    list.addListener (&listener);

    // Selecting by name takes no notification flag and stays silent, both when the name is found
    // and when it is not.
    list.selectItemByName ("C");
    EXPECT_EQ (list.getSelectedIndex(), 2);
    list.selectItemByName ("Missing");
    EXPECT_EQ (list.getSelectedIndex(), -1);
    EXPECT_EQ (list.getDisplayedText(), "Missing");
    EXPECT_EQ (listener.changes, 0);

    // The index goes from -1 to 0, a real change. The notification shows that the listener was
    // attached all along and that the silence above was the list's.
    list.setSelectedIndex (0, true);
    EXPECT_EQ (listener.changes, 1);
}

TEST_F (CorvListTest, SelectingByIdNotifiesExactlyOnce)
{
    const struct
    {
        int startIndex, id, expectedIndex;
    } cases[] = {
        { -1, 20, 1 }, // a new selection
        { 1, 20, 1 },  // the item was selected already
        { 1, 99, -1 }, // no item has the id
        { -1, 99, -1 },
    };

    for (const auto& c : cases)
    {
        // A fresh list for each case, so that the starting index is the only thing carried into
        // it.
        CorvList list (main, "Effects", false, false);
        fill (list);
        // Done before the listener is added, so the count below starts with the selection by id.
        list.setSelectedIndex (c.startIndex, false);
        CountingListener listener;
        list.addListener (&listener);

        list.selectItemWithId (c.id, true);
        // Unlike setSelectedIndex, this call notifies even when nothing changes: from index 1, id
        // 20 leads to index 1 again and is still heard once. An unknown id is heard too, with the
        // selection at -1.
        EXPECT_EQ (listener.changes, 1) << c.startIndex << " " << c.id;
        EXPECT_EQ (list.getSelectedIndex(), c.expectedIndex);

        list.selectItemWithId (c.id, false);
        EXPECT_EQ (listener.changes, 1);
    }
}

TEST_F (CorvListTest, AListenerThatLeavesInItsCallDoesNotStopTheOthers)
{
    CorvList list (main, "Effects", false, false);
    fill (list);
    CountingListener first, leaving, last;
    leaving.leavesInCall = true;
    list.addListener (&first);
    // The leaving listener sits in the middle, so one comes after it whichever way the list goes
    // through them.
    list.addListener (&leaving);
    list.addListener (&last);

    list.setSelectedIndex (0, true);
    EXPECT_EQ (last.changes, 1);
    EXPECT_EQ (leaving.changes, 1);
    EXPECT_EQ (first.changes, 1);

    // Index 1 is a new selection, so the list notifies again. The first listener reaches 2, while
    // the one that left stays at 1.
    list.setSelectedIndex (1, true);
    EXPECT_EQ (leaving.changes, 1);
    EXPECT_EQ (first.changes, 2);
}

TEST_F (CorvListTest, ArrowsStepWithoutWrappingAndNotify)
{
    CorvList list (main, "Effects", true, false);
    fill (list);
    CountingListener listener;
    list.addListener (&listener);
    ASSERT_TRUE (list.hasArrows());

    // With three items the index stays within 0 and 2, and an arrow that cannot move stays silent.
    // From -1 the right arrow gives -1 + 1 = 0, the first item.
    const struct
    {
        int start;
        bool right;
        int expected, notifications;
    } cases[] = {
        { 0, false, 0, 0 }, // the left arrow at the first item
        { 2, true, 2, 0 },  // the right arrow at the last
        { -1, true, 0, 1 }, // the right arrow with nothing selected
        { 1, false, 0, 1 }, { 1, true, 2, 1 },
    };

    for (const auto& c : cases)
    {
        list.setSelectedIndex (c.start, false);
        // Cleared after the starting index is set, so only the arrow's own notification is
        // counted.
        listener.changes = 0;
        // Calls the handler as the arrow's click would, so no message loop is needed. The list
        // tells the direction from the button it is handed.
        list.buttonClicked (c.right ? list.getRightArrow() : list.getLeftArrow());
        EXPECT_EQ (list.getSelectedIndex(), c.expected) << c.start << (c.right ? " right" : " left");
        EXPECT_EQ (listener.changes, c.notifications);
    }

    // Stepping with an arrow is not reported to the main window, whereas a choice made in the
    // popup is.
    EXPECT_EQ (main.listSelections, 0);
}

TEST_F (CorvListTest, ANarrowListWithArrowsPaintsThePlainFaceAndKeepsItsArrowsUnsized)
{
    CorvList list (main, "Effects", true, false);
    fill (list);
    list.setSelectedIndex (0, false);

    // Four units, 100 pixels, are too narrow for arrows. They have never been laid out at this
    // point, so their bounds are still empty.
    list.setSize (4 * 25, 25);
    EXPECT_TRUE (list.getLeftArrow()->getBounds().isEmpty());
    EXPECT_TRUE (list.getRightArrow()->getBounds().isEmpty());

    const auto picture = fixtures::snapshot (list, "list-narrow-with-arrows");
    EXPECT_TRUE (fixtures::areaIs (picture, { 6, 8, 10, 8 }, juce::Colour (CorvList::plainFaceColour)));
    // The line is the bottom row only, row 24 of 0 to 24. The count below covers the 24 rows above
    // it and must find none of its colour.
    EXPECT_TRUE (fixtures::areaIs (picture, { 10, 24, 80, 1 }, juce::Colour (CorvList::faceLineColour)));
    EXPECT_EQ (fixtures::countPixels (picture, { 0, 0, 100, 24 }, juce::Colour (CorvList::faceLineColour)), 0);

    // Wide enough: the arrows take their images' width and full height.
    list.setSize (8 * 25, 25);
    const auto left = list.getLeftArrow()->getBounds();
    EXPECT_GT (left.getWidth(), 0);
    EXPECT_EQ (left.getX(), 0);
    EXPECT_EQ (left.getHeight(), 25);
    EXPECT_EQ (list.getRightArrow()->getRight(), 200);
    // The picture is not compared. The call makes the list paint its wide face with the arrows
    // laid out.
    fixtures::snapshot (list, "list-wide-with-arrows");

    // Narrow again: the arrows keep the bounds they had.
    list.setSize (3 * 25, 25);
    // Shrinking does not reset the arrows, so bounds that are not empty do not tell that the list
    // is wide enough for arrows now.
    EXPECT_EQ (list.getLeftArrow()->getBounds(), left);
}

TEST_F (CorvListTest, AFaceNeverBreaksAWordAndKeepsWhatTellsANameFromAnother)
{
    // A slot's face (six units by one) showing a second plug-in of one name: its lines break at
    // blanks only (never "...DROBI / LLA.NET..."), and where it is cut, the name stays above the
    // end of its URI.
    const juce::String name = "MDA Overdrive (LV2 http://drobilla.net/plugins/mda/Overdrive)";

    for (const bool bebas : { true, false })
    {
        SCOPED_TRACE (bebas ? "bebas" : "optima");
        // Set before the list gets its text and size, so that the whole layout is made with the
        // one typeface.
        style.useBebasForLabels = bebas;
        CorvList list (main, "Amp", false, false);
        list.setDisplayedText (name);
        list.setSize (6 * 25, 25);
        // The text as it was broken into lines for a face of 150 by 25 pixels, so the checks below
        // need not read pixels.
        const auto text = list.getLaidOutText();
        const auto lines = juce::StringArray::fromLines (text);

        EXPECT_EQ (lines.size(), 2) << text;
        EXPECT_TRUE (lines[0].startsWith ("MDA Overdrive")) << text;
        EXPECT_TRUE (lines[1].endsWith ("/Overdrive)")) << text;
        // Either everything fitted, and joining the two lines with a blank gives the name back,
        // which works only if the break fell on a blank, or the second line was shortened to the
        // end of the URI.
        EXPECT_TRUE (lines.joinIntoString (" ") == name || lines[1] == "(.../Overdrive)") << text;
        fixtures::snapshot (list, bebas ? "list-face-namesake-bebas" : "list-face-namesake-optima");
    }
}

TEST_F (CorvListTest, AClickNotifiesAndOpensThePopupOnlyWithItems)
{
    CorvList list (main, "Effects", false, true);
    CountingListener listener;
    list.addListener (&listener);

    // The list is still empty here: the click is reported to the listener all the same, but there
    // is nothing to choose from and so no popup.
    list.mouseDown (fixtures::mouseEventAt (list, { 1, 1 }));
    EXPECT_EQ (listener.clicks, 1);
    EXPECT_EQ (main.dialogsShown, 0);

    fill (list);
    // Selected silently, so that the popup has an item to highlight when it opens and the
    // listener's change count stays at 0.
    list.setSelectedIndex (2, false);
    list.mouseDown (fixtures::mouseEventAt (list, { 1, 1 }));
    EXPECT_EQ (listener.clicks, 2);
    ASSERT_EQ (main.dialogsShown, 1);
    EXPECT_EQ (main.dialogTitle, "Effects");
    EXPECT_EQ (main.dialogButton, "Close");
    EXPECT_TRUE (main.closesOnClick);
    EXPECT_EQ (main.dialogColour, panelColour);

    // The main window holds the dialog and this pointer only borrows it. It must not be used after
    // the choice below, which closes the popup.
    auto* popup = dynamic_cast<CorvSelectionSlider*> (main.dialog.get());
    ASSERT_NE (popup, nullptr);
    EXPECT_NE (popup->getSearchLine(), nullptr);
    EXPECT_EQ (popup->getGrid().getHighlighted(), 2);
    EXPECT_EQ (popup->getGrid().getHighlightColour(), style.palette[1]);

    // Return chooses: the list selects with notification and the main window closes the popup.
    popup->setSize (400, 200);
    // Moves the highlight away from the selected item 2, so that choosing it is a real change,
    // from 2 to 0, and is notified.
    popup->getGrid().setHighlighted (0);
    // The result tells that the popup used the key. By the time the call returns the dialog is
    // gone, so the checks below ask only the list and the main window.
    EXPECT_TRUE (popup->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (list.getSelectedIndex(), 0);
    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (main.listSelections, 1);
    EXPECT_EQ (main.dialog, nullptr);
}
