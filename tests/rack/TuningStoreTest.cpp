// The tuning in a patch document: strings to the 64-bit mask and back (lowest string first, at
// most seven), the edition's strings for an empty mask, the key of each edition, and stored
// values that are no mask.

#include "rack/TuningStore.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
Tuning tuningOf (std::vector<int> pitches)
{
    Tuning tuning;
    tuning.stringCount = (uint8_t) pitches.size();
    tuning.pitches.fill (0);
    for (size_t i = 0; i < pitches.size() && i < tuning.pitches.size(); ++i)
        tuning.pitches[i] = (uint8_t) pitches[i];
    return tuning;
}

std::vector<int> stringsOf (const Tuning& tuning)
{
    return { tuning.pitches.begin(), tuning.pitches.begin() + tuning.numStrings() };
}
} // namespace

TEST (TuningStore, StringsRoundTripThroughTheMaskLowestFirst)
{
    struct Case
    {
        std::vector<int> strings;
        int64_t mask;
        std::vector<int> readBack;
    };

    const Case cases[] = {
        { { 28, 33, 38, 43 }, 33825, { 28, 33, 38, 43 } },
        { { 43, 38, 33, 28 }, 33825, { 28, 33, 38, 43 } },                       // order is not kept
        { { 40, 45, 50, 55, 59, 64 }, 71005507584, { 40, 45, 50, 55, 59, 64 } }, // a guitar
        { { 40, 40, 45 }, (1 << 12) | (1 << 17), { 40, 45 } },                   // nor repeated pitches
        { { 20, 28, 92 }, 1, { 28 } },                                           // pitches a mask cannot hold
        { { 91 }, std::numeric_limits<int64_t>::min(), { 91 } },                 // bit 63
        { { 28, 29, 30, 31, 32, 33, 34 }, 127, { 28, 29, 30, 31, 32, 33, 34 } },
    };

    for (const auto& c : cases)
    {
        const auto mask = TuningStore::maskOf (tuningOf (c.strings));
        EXPECT_EQ (mask, c.mask);
        EXPECT_EQ (stringsOf (TuningStore::tuningOf (mask, Tuning::guitar())), c.readBack);
    }

    // Every bit set reads as the seven lowest pitches.
    EXPECT_EQ (stringsOf (TuningStore::tuningOf (-1, Tuning::guitar())),
               (std::vector<int> { 28, 29, 30, 31, 32, 33, 34 }));

    // The empty mask stands for the edition's strings, entries beyond the count included.
    EXPECT_EQ (TuningStore::tuningOf (0, Tuning::bassPlayed()), Tuning::bassPlayed());
}

TEST (TuningStore, EachEditionHasAKeyThatIsAnXmlName)
{
    EXPECT_EQ (TuningStore::keyFor (true), "tuning-bass");
    EXPECT_EQ (TuningStore::keyFor (false), "tuning-guitar");

    for (const bool bass : { true, false })
    {
        juce::ValueTree tree ("patch");
        TuningStore::writeMask (tree, TuningStore::keyFor (bass), 33825);
        const auto reread = juce::ValueTree::fromXml (tree.toXmlString());
        EXPECT_EQ (TuningStore::readMask (reread, TuningStore::keyFor (bass)), 33825);
    }
}

TEST (TuningStore, StoredTextsThatAreNoMaskReadAsTheEmptyMask)
{
    struct Case
    {
        const char* text;
        int64_t mask;
    };

    const Case cases[] = {
        { "33825", 33825 },
        { "-1", -1 },
        { "-9223372036854775808", std::numeric_limits<int64_t>::min() },
        { "9223372036854775807", std::numeric_limits<int64_t>::max() },
        { "9223372036854775808", 0 },
        { "99999999999999999999999", 0 },
        { "33825.0", 0 },
        { "abc", 0 },
        { "", 0 },
        { "-", 0 },
        { "1e5", 0 },
    };

    for (const auto& c : cases)
    {
        const auto tree =
            juce::ValueTree::fromXml ("<patch><tuning-bass value=\"" + juce::String (c.text) + "\"/></patch>");
        EXPECT_EQ (TuningStore::readMask (tree, "tuning-bass"), c.mask) << c.text;
    }

    EXPECT_EQ (TuningStore::readMask (juce::ValueTree ("patch"), "tuning-bass"), 0);
}
