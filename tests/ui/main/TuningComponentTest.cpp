// The tuning dialog's content built directly: the preset found for the player's tuning, each
// string's window of pitches around its neighbours, presets and strings applied to the player,
// the pitch names, and its rows.

#include "ui/main/TuningComponent.h"

#include "TrackingSectionFixture.h"

#include <gtest/gtest.h>

// Each test builds the dialog's content over the fake player and changes it through its lists. A
// string's list holds pitches as item ids, so `selectedId()` can be compared directly with the
// player's tuning, and the preset list is compared by its shown text.
class TuningComponentTest : public fixtures::TrackingSectionFixture
{
protected:
    TuningComponent& make()
    {
        tuning = std::make_unique<TuningComponent> (main, context);
        // Seven rows of 26 + 4 and 20 more make a height of 230.
        tuning->setSize (500, 7 * (unit + 4) + 20);
        return *tuning;
    }

    /** The selected item's text. */
    static juce::String selectedName (const CorvList& list)
    {
        return list.getSelectedIndex() >= 0 ? list.getItem (list.getSelectedIndex()).name : juce::String();
    }

    // The id of a string's item is its pitch, and -1 stands for no selection.
    static int selectedId (const CorvList& list)
    {
        return list.getSelectedIndex() >= 0 ? list.getItem (list.getSelectedIndex()).id : -1;
    }

    std::unique_ptr<TuningComponent> tuning;
};

TEST_F (TuningComponentTest, StandardTuningSelectsItsPresetAndOffersAWindowPerString)
{
    auto& t = make();
    EXPECT_EQ (shown (t.getPresetList()), "Standard tuning");

    auto& lowest = t.getStringList (0);
    ASSERT_EQ (lowest.getNumItems(), 6); // 38 to 43: 44 comes within a semitone of 45
    EXPECT_EQ (lowest.getItem (0).id, 38);
    EXPECT_EQ (lowest.getItem (5).id, 43);
    EXPECT_EQ (selectedId (lowest), 40);
    // A natural note has a space where a sharp has its "#", so the octave digits line up.
    EXPECT_EQ (selectedName (lowest), "E 2   (40)");

    // The top string: from the B string + 2 up to its window's end (51 + 20, exclusive).
    auto& top = t.getStringList (5);
    EXPECT_EQ (top.getItem (0).id, 61);
    EXPECT_EQ (top.getItem (top.getNumItems() - 1).id, 70);
    EXPECT_EQ (selectedId (top), 64);

    fixtures::snapshot (t, "tuning-dialog");
}

TEST_F (TuningComponentTest, PresetsAndStringsApplyAtOnceAndTheListsFollow)
{
    auto& t = make();
    // The arrays have room for seven strings while `stringCount` stays 6, and the comparison
    // covers the seventh entry too. Neighbouring cases differ in their pitches, so a preset that
    // was not applied leaves the former tuning and fails. The standard tuning comes last because
    // the checks after the loop start from it.
    const struct
    {
        const char* preset;
        std::array<uint8_t, Tuning::maxStrings> pitches;
    } cases[] = {
        { "Drop D tuning", { 38, 45, 50, 55, 59, 64, 69 } },
        { "D tuning (2 semitones down)", { 38, 43, 48, 53, 57, 62, 69 } },
        { "Open G tuning", { 38, 43, 50, 55, 59, 62, 67 } },
        { "Fifths tuning", { 40, 45, 50, 55, 60, 65, 70 } },
        { "Standard tuning", { 40, 45, 50, 55, 59, 64, 69 } },
    };

    for (const auto& c : cases)
    {
        auto& presets = t.getPresetList();
        // The preset is found by its name, so the cases do not depend on the list's order.
        for (int i = 0; i < presets.getNumItems(); ++i)
            if (presets.getItem (i).name == c.preset)
                presets.setSelectedIndex (i, true);

        EXPECT_EQ (fakes.player.tuning.pitches, c.pitches) << c.preset;
        EXPECT_EQ (fakes.player.tuning.stringCount, 6) << c.preset;
        EXPECT_EQ (shown (presets), c.preset);
        for (int i = 0; i < TuningComponent::numStrings; ++i)
            EXPECT_EQ (selectedId (t.getStringList (i)), c.pitches[(size_t) i]) << c.preset << " string " << i;
    }

    EXPECT_EQ (selectedName (t.getStringList (0)), "E 2   (40)");
    // Raising the lowest string from 40 to 41 fits no preset, so the preset list shows "-". The
    // next string's window then starts at 41 + 2 = 43.
    t.getStringList (0).selectItemWithId (41, true);
    EXPECT_EQ (fakes.player.tuning.pitches[0], 41);
    EXPECT_EQ (shown (t.getPresetList()), "-");
    EXPECT_EQ (t.getStringList (1).getItem (0).id, 43); // the next string keeps two semitones away

    t.getPresetList().setSelectedIndex (2, true); // "Drop D tuning"
    EXPECT_EQ (selectedName (t.getStringList (0)), "D 2   (38)");
}

TEST_F (TuningComponentTest, NamesPitchesFromE1ToDSharp6)
{
    // 28 and 87 are the ends of the named range, and 27 and 88, one step outside, give "?". The
    // octave is the pitch divided by 12, rounded down, less 1: 60 gives 5 - 1 = 4.
    const struct
    {
        int pitch;
        const char* name;
    } cases[] = { { 28, "E 1" }, { 40, "E 2" }, { 60, "C 4" }, { 61, "C#4" }, { 87, "D#6" }, { 27, "?" }, { 88, "?" } };

    for (const auto& c : cases)
        EXPECT_EQ (TuningComponent::getPitchName (c.pitch), c.name) << c.pitch;
}

TEST_F (TuningComponentTest, LaysItsRowsOutWithString1AtTheTop)
{
    auto& t = make();
    // u 26, b 4, d = round (0.35 (500 - 6)) = 173.
    EXPECT_EQ (t.getPresetList().getBounds(), juce::Rectangle<int> (177, 4, 317, 26));
    // The strings' rows start at 44 and are 30 apart, so string index 0 comes last, at 44 + 150 =
    // 194, and ends at 220 within the height of 230.
    EXPECT_EQ (t.getStringList (5).getY(), 26 + 6 + 12);
    EXPECT_EQ (t.getStringList (0).getY(), 44 + 5 * 30);
}
