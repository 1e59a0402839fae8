// The articulation section built directly: its rows in each edition, every stored legato time and
// bend set-up shown by the item whose id it is (a value no item has is shown as text with nothing
// selected), each choice stored, and outside changes shown without applying them again.

#include "ui/main/MIDIPitchComponent.h"

#include "TrackingSectionFixture.h"
#include "engine/ControlDefinition.h"

#include <gtest/gtest.h>

class MIDIPitchComponentTest : public fixtures::TrackingSectionFixture
{
protected:
    std::unique_ptr<MIDIPitchComponent> make (Edition edition) { return makeSection<MIDIPitchComponent> (edition); }

    static void choose (CorvList& list, const juce::String& name)
    {
        for (int i = 0; i < list.getNumItems(); ++i)
            if (list.getItem (i).name == name)
                return list.setSelectedIndex (i, true);

        FAIL() << "no item " << name;
    }
};

TEST_F (MIDIPitchComponentTest, TheBassEditionHasLegatoFirstAndAftertouchBelow)
{
    auto section = make (Edition::bass);
    EXPECT_EQ (section->getBendsList(), nullptr);
    EXPECT_EQ (section->getLegatoList().getBounds(), juce::Rectangle<int> (88, 6, 151, 26));
    EXPECT_EQ (section->getAfterTouchList().getBounds(), juce::Rectangle<int> (88, 36, 151, 26));
    EXPECT_EQ (section->getNumRows(), 3);
    fixtures::snapshot (*section, "articulation-bass");

    auto guitar = make (Edition::guitar);
    ASSERT_NE (guitar->getBendsList(), nullptr);
    EXPECT_EQ (guitar->getBendsList()->getY(), 6);
    EXPECT_EQ (guitar->getLegatoList().getY(), 36);
    EXPECT_EQ (guitar->getAfterTouchList().getY(), 66);
    fixtures::snapshot (*guitar, "articulation-guitar");
}

TEST_F (MIDIPitchComponentTest, StoredLegatoTimesSelectTheItemOfTheirId)
{
    auto section = make (Edition::bass);
    auto& legato = section->getLegatoList();
    const struct
    {
        int stored;
        const char* shownText;
        bool selected;
    } cases[] = {
        { 0, "Disabled", true },
        { 2, "Enabled / No added sustain", true },
        { 50, "Enabled / 50 ms", true },
        { 999, "Enabled / 1 second", true },
        { 1000, "Enabled / Infinite sustain", true },
        { 37, "Enabled / 37 ms", false },
    };

    for (const auto& c : cases)
    {
        fakes.controls.setInt (Controls::legato, c.stored);
        section->refreshSection (false);
        EXPECT_EQ (shown (legato), c.shownText) << c.stored;
        EXPECT_EQ (legato.getSelectedIndex() >= 0, c.selected) << c.stored;
        if (c.selected)
            EXPECT_EQ (legato.getItem (legato.getSelectedIndex()).name, c.shownText);
    }
}

TEST_F (MIDIPitchComponentTest, ChoicesStoreLegatoAndAftertouch)
{
    auto section = make (Edition::bass);
    const struct
    {
        const char* item;
        int stored;
    } cases[] = { { "Enabled / No added sustain", 2 },
                  { "Enabled / 250 ms", 250 },
                  { "Enabled / Infinite sustain", 1000 },
                  { "Disabled", 0 } };

    for (const auto& c : cases)
    {
        choose (section->getLegatoList(), c.item);
        EXPECT_EQ (fakes.controls.getInt (Controls::legato), c.stored) << c.item;
        EXPECT_EQ (fakes.applier.applied.back(), std::make_pair ((int) Controls::legato, (double) c.stored));
    }

    choose (section->getAfterTouchList(), "Enabled");
    EXPECT_EQ (fakes.controls.getInt (Controls::afterTouch), 1);
    choose (section->getAfterTouchList(), "Disabled");
    EXPECT_EQ (fakes.controls.getInt (Controls::afterTouch), 0);
}

TEST_F (MIDIPitchComponentTest, BendsSetRangeAndModeAndShowThem)
{
    auto section = make (Edition::guitar);
    auto& bends = *section->getBendsList();

    choose (bends, "Bend, Range 12");
    EXPECT_EQ (fakes.controls.getInt (Controls::pitchBendRange), 12);
    EXPECT_GE (fakes.controls.getInt (Controls::pitchBends), 1);
    EXPECT_EQ (shown (bends), "Bend, Range 12");

    choose (bends, "Disabled");
    EXPECT_EQ (fakes.controls.getInt (Controls::pitchBends), 0);
    EXPECT_EQ (fakes.controls.getInt (Controls::pitchBendRange), 12);

    const struct
    {
        int mode, range;
        const char* shownText;
        bool selected;
    } cases[] = { { 0, 4, "Disabled", true },
                  { 1, 4, "Bend, Range 4", true },
                  { 1, 2, "Bend, Range 2 (Default)", true },
                  { 1, 3, "Enabled (Range 3)", false } };

    for (const auto& c : cases)
    {
        fakes.controls.setInt (Controls::pitchBendRange, c.range);
        fakes.controls.setInt (Controls::pitchBends, c.mode);
        section->refreshSection (false);
        EXPECT_EQ (shown (bends), c.shownText) << c.mode << " " << c.range;
        EXPECT_EQ (bends.getSelectedIndex() >= 0, c.selected) << c.mode << " " << c.range;
    }
}

TEST_F (MIDIPitchComponentTest, OutsideChangesAreShownWithoutApplyingAgain)
{
    auto section = make (Edition::guitar);
    fakes.applier.applied.clear();

    fakes.controls.setNormalised (Controls::legato, -1, 0.05f); // 50 ms
    EXPECT_EQ (shown (section->getLegatoList()), "Enabled / 50 ms");
    fakes.controls.setNormalised (Controls::afterTouch, -1, 1.0f);
    EXPECT_EQ (section->getAfterTouchList().getSelectedIndex(), 1);
    EXPECT_EQ (applied (Controls::legato), 1);
    EXPECT_EQ (applied (Controls::afterTouch), 1);
}
