// The selector popup under real X keys: xdotool types into a searchable popup shown in a window
// of its own, Backspace as X delivers it takes characters back, and the arrows and Return choose.
// Skipped without a display or without xdotool.

#include "ui/toolkit/CorvSelectionSlider.h"

#include "support/UiRig.h"
#include "support/XKeys.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/SelectionSearchEditor.h"
#include "ui/toolkit/SelectorComponent.h"

#include <gtest/gtest.h>

namespace
{
class ChoiceRecorder : public CorvSelectionSliderListener
{
public:
    void itemSelected (CorvSelectionSlider&, int index) override { chosen.push_back (index); }
    std::vector<int> chosen;
};
} // namespace

class CorvSelectionSliderXKeysTest : public fixtures::StyledXKeysTest
{
protected:
    /** Sends the key and lets the window handle it until the condition holds. */
    template <typename Condition>
    void press (fixtures::TestWindow& window, const char* key, Condition condition)
    {
        ASSERT_TRUE (fixtures::sendXKey (key)) << key;
        fixtures::pumpMessagesUntil (condition, 2000);
        window.settle (50);
    }
};

TEST_F (CorvSelectionSliderXKeysTest, RealKeysSearchTakeBackBrowseAndChoose)
{
    ChoiceRecorder choice;
    CorvSelectionSlider popup (choice, style, true, style.palette[3]);
    popup.getGrid().setEntries ({ "Delay", "Chorus", "Flanger", "Delay (2)", "Reverb" });
    popup.setSize (400, 150);
    fixtures::TestWindow shown (popup);
    ASSERT_TRUE (shown.focus (popup));

    auto& grid = popup.getGrid();
    auto& line = *popup.getSearchLine();

    press (shown, "e", [&] { return line.getSearchText() == "e"; });
    press (shown, "l", [&] { return line.getSearchText() == "el"; });
    EXPECT_EQ (grid.getShownEntries(), (juce::StringArray { "Delay", "Delay (2)" }));

    press (shown, "BackSpace", [&] { return line.getSearchText() == "e"; });
    EXPECT_EQ (line.getSearchText(), "e");
    press (shown, "BackSpace", [&] { return line.getSearchText().isEmpty(); });
    EXPECT_TRUE (line.getSearchText().isEmpty());
    EXPECT_EQ (grid.getShownEntries().size(), 5);

    press (shown, "Down", [&] { return grid.getHighlighted() == 1; });
    press (shown, "Down", [&] { return grid.getHighlighted() == 2; });
    press (shown, "Up", [&] { return grid.getHighlighted() == 1; });
    EXPECT_EQ (grid.getHighlighted(), 1);
    fixtures::snapshotOn (popup, panelColour, "selector-popup-x-keys");

    press (shown, "Return", [&] { return ! choice.chosen.empty(); });
    EXPECT_EQ (choice.chosen, std::vector<int> { 1 });
}
