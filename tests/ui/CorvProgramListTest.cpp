// A module's program list: filled from the slot's module, choosing sets the module's program by
// name, and the face follows the current program.

#include "ui/toolkit/CorvProgramList.h"

#include "support/ListFixtures.h"
#include "support/TestModules.h"
#include "support/UiRig.h"
#include "ui/toolkit/CorvSelectionSlider.h"
#include "ui/toolkit/SelectorComponent.h"

#include <gtest/gtest.h>

namespace
{
/** A module with two named programs that records the programs it is set to. */
class TwoProgramModule : public fixtures::MarkingModule
{
public:
    TwoProgramModule()
        : MarkingModule (2, 2)
    {
    }

    int getNumPrograms() override { return 2; }
    juce::String getProgramName (int index) override { return index == 0 ? "Warm" : "Bright"; }
    juce::String getCurrentProgramName() override { return getProgramName (current); }
    void setCurrentProgram (int index) override
    {
        current = index;
        set.push_back (index);
    }

    int current = 1;
    std::vector<int> set;
};

} // namespace

class CorvProgramListTest : public fixtures::StyledTest
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        slot.module = module;
    }

    fixtures::RecordingMainWindow main { style };
    TwoProgramModule* module = new TwoProgramModule();
    fixtures::FakeSlotHolder slot;
};

TEST_F (CorvProgramListTest, ProgramsAreItemsWithIdsFromOneAndTheFaceShowsTheCurrentProgram)
{
    CorvProgramList list (main, "Select Program", slot);
    list.refreshPrograms();

    ASSERT_EQ (list.getNumItems(), 2);
    EXPECT_EQ (list.getItem (0).name, "Warm");
    EXPECT_EQ (list.getItem (0).id, 1);
    EXPECT_EQ (list.getItem (1).id, 2);
    EXPECT_EQ (list.getSelectedIndex(), -1);
    EXPECT_EQ (list.getDisplayedText(), "Bright");
    EXPECT_TRUE (list.isVisible());
    EXPECT_TRUE (list.hasSearch());
    EXPECT_FALSE (list.hasArrows());
}

TEST_F (CorvProgramListTest, AChoiceSetsTheProgramOfThatNameElseProgramZero)
{
    CorvProgramList list (main, "Select Program", slot);
    list.refreshPrograms();

    list.setSelectedIndex (0, true);
    list.setSelectedIndex (1, true);
    list.addItem ("Gone", 3);
    list.setSelectedIndex (2, true);
    EXPECT_EQ (module->set, (std::vector<int> { 0, 1, 0 }));
}

TEST_F (CorvProgramListTest, ThePopupOpensWithoutAHighlightAndAChoiceReachesTheModule)
{
    CorvProgramList list (main, "Select Program", slot);
    list.refreshPrograms();
    list.setSelectedIndex (1, false);

    list.mouseDown (fixtures::mouseEventAt (list, { 1, 1 }));
    auto* popup = dynamic_cast<CorvSelectionSlider*> (main.dialog.get());
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getGrid().getHighlighted(), -1);

    popup->setSize (400, 200);
    popup->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    popup->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (module->set, std::vector<int> { 0 });
    EXPECT_EQ (main.listSelections, 1);
}

TEST_F (CorvProgramListTest, TheFaceFollowsTheModuleAndKeepsItsTextWhenTheSlotEmpties)
{
    CorvProgramList list (main, "Select Program", slot);
    list.refreshPrograms();

    module->current = 0;
    list.showCurrentProgram();
    EXPECT_EQ (list.getDisplayedText(), "Warm");

    slot.module = nullptr;
    list.showCurrentProgram();
    EXPECT_EQ (list.getDisplayedText(), "Warm");

    list.refreshPrograms();
    EXPECT_EQ (list.getNumItems(), 0);
    EXPECT_TRUE (list.getDisplayedText().isEmpty());
    EXPECT_FALSE (list.isVisible());
}
