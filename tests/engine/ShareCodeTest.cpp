// The share code's text format without a rack: the 7-bit packing's bit layout, the example code
// of an empty rack with default controls, splitting a received text, and the reader refusing
// every damaged or impossible code with a reason instead of reading part of it.

#include "engine/ShareCode.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace ShareCode;

const char* const exampleShareText = "[Corvella:Default AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw==]";
const char* const exampleShareBody = "AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw==";

// The controls of the example: every control at its default in the bass edition.
const std::vector<int> defaultControls { 100, 100, 50, 100, 1, 50, 66, 50, 0, 9, 0, 0 };

/** A value list: version, group count, the groups' values, then the controls. */
std::vector<int> listOf (int version, int groupCount, std::vector<int> groups,
                         const std::vector<int>& controls = defaultControls)
{
    std::vector<int> values { version, groupCount };
    values.insert (values.end(), groups.begin(), groups.end());
    values.insert (values.end(), controls.begin(), controls.end());
    return values;
}

/** The controls with one value changed. */
std::vector<int> controlsWith (std::size_t index, int value)
{
    auto controls = defaultControls;
    controls[index] = value;
    return controls;
}

/** A cabinet group's values for ten digits. */
std::vector<int> cabinetGroup (std::vector<int> digits, int slotCode = 23, int kind = cabinetKind)
{
    std::vector<int> values { slotCode, kind, (int) digits.size() };
    values.insert (values.end(), digits.begin(), digits.end());
    return values;
}
} // namespace

//==============================================================================
TEST (ShareCodePacking, ValuesFillEachBlockAsOneLittleEndianBitString)
{
    const struct
    {
        int index;
        std::array<uint32_t, wordsPerBlock> words;
    } cases[] = {
        { 0, { 0x7fu, 0, 0, 0, 0, 0, 0 } },
        { 4, { 0xf0000000u, 0x7u, 0, 0, 0, 0, 0 } }, // straddles words 0 and 1
        { 9, { 0, 0x80000000u, 0x3fu, 0, 0, 0, 0 } },
        { 31, { 0, 0, 0, 0, 0, 0, 0xfe000000u } },
    };

    for (const auto& c : cases)
    {
        std::array<int, valuesPerBlock> values {};
        values[(size_t) c.index] = maxValue;

        std::array<uint32_t, wordsPerBlock> words {};
        packSevenBitValues (values.data(), words.data());
        EXPECT_EQ (words, c.words) << "value " << c.index;

        std::array<int, valuesPerBlock> back {};
        unpackSevenBitValues (words.data(), back.data());
        EXPECT_EQ (back, values) << "value " << c.index;
    }

    // Every value keeps its own bits beside neighbours that are all ones, and only 7 bits.
    std::array<int, valuesPerBlock> values {};
    for (int i = 0; i < valuesPerBlock; ++i)
        values[(size_t) i] = (i * 37 + 11) % 128 + (i % 2 == 0 ? 128 : 0);

    std::array<uint32_t, wordsPerBlock> words {};
    packSevenBitValues (values.data(), words.data());
    std::array<int, valuesPerBlock> back {};
    unpackSevenBitValues (words.data(), back.data());

    for (int i = 0; i < valuesPerBlock; ++i)
        EXPECT_EQ (back[(size_t) i], values[(size_t) i] & maxValue) << i;
}

TEST (ShareCodeText, TheEmptyRackWithDefaultControlsGivesTheExampleCode)
{
    const auto values = listOf (formatVersion, 0, {});
    EXPECT_EQ (writeText ("Default", values), exampleShareText);

    juce::String name, body;
    ASSERT_TRUE (splitText (exampleShareText, name, body).wasOk());
    EXPECT_EQ (name, "Default");
    EXPECT_EQ (body, exampleShareBody);

    Contents contents;
    ASSERT_TRUE (readBody (body, contents).wasOk());
    EXPECT_TRUE (contents.groups.empty());
    EXPECT_EQ (contents.toValues(), values);
}

TEST (ShareCodeText, TheHeadCarriesTwentyCharactersOfTheNameWithUnderscoresForSpaces)
{
    const auto values = listOf (formatVersion, 0, {});
    const auto text = writeText ("My Bass Patch with a long name", values);
    EXPECT_TRUE (text.startsWith ("[Corvella:My_Bass_Patch_with_a AQ")) << text;

    juce::String name, body;
    ASSERT_TRUE (splitText (text, name, body).wasOk());
    EXPECT_EQ (name, "My Bass Patch with a");

    // Pasted with a line break after it, the text still reads.
    ASSERT_TRUE (splitText (" " + text + "\n", name, body).wasOk());
    EXPECT_EQ (name, "My Bass Patch with a");
}

TEST (ShareCodeText, GroupsAndCabinetIdsComeBackAsWritten)
{
    Contents written;
    written.controls = { 127, 0, 100, 1, 6, 0, 100, 100, 1, 100, 1, 127 };

    Group piano;
    piano.slot = 5;
    piano.slotCode = 1;
    piano.moduleCode = 1;
    piano.parameters = { 0, 50, 100, 37 };
    written.groups.push_back (piano);

    for (const int64_t id : { (int64_t) 0, (int64_t) 1, (int64_t) 99, (int64_t) 100, (int64_t) 0x18FEA0939107975E,
                              std::numeric_limits<int64_t>::max() })
    {
        auto contents = written;
        Group cabinet;
        cabinet.slot = 12;
        cabinet.slotCode = 82;
        cabinet.cabinet = true;
        cabinet.cabinetId = id;
        contents.groups.push_back (cabinet);

        const auto values = contents.toValues();
        ASSERT_EQ (values.size(), 2u + 7u + 13u + 12u);

        Contents read;
        ASSERT_TRUE (readBody (writeBody (values), read).wasOk()) << id;
        EXPECT_TRUE (read == contents) << id;
    }
}

//==============================================================================
TEST (ShareCodeText, ReceivedTextsThatCannotBeSplitAreRefusedWithTheirReason)
{
    const juce::String longBody = juce::String::repeatedString ("A", maxBodyCharacters + 1);

    const struct
    {
        juce::String text;
        const char* reason;
    } cases[] = {
        { "[Corvella:Default", "no space" },
        { "[CorvellaDefault AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw==]", "no \":\"" },
        { "[Corvella:Default AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw==", "does not end" },
        { "[Corvella:Default " + longBody + "]", "longer than 499" },
        { "[Corvella: AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw==]", "1 to 29" },
        { "[Corvella:" + juce::String::repeatedString ("x", 30) + " A]", "1 to 29" },
        { "[Corvella:a/b AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw==]", "cannot name a patch file" },
        { "[Corvella:.._up AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw==]", "cannot name a patch file" },
        { "[Corvella:a\\b AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw==]", "cannot name a patch file" },
    };

    for (const auto& c : cases)
    {
        juce::String name ("unchanged"), body ("unchanged");
        const auto result = splitText (c.text, name, body);
        EXPECT_TRUE (result.failed()) << c.text;
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.text << ": " << result.getErrorMessage();
        EXPECT_EQ (name, "unchanged");
        EXPECT_EQ (body, "unchanged");
    }

    // 29 characters (counted as characters, not bytes) are a name.
    juce::String name, body;
    const auto accented = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), maxNameCharacters);
    EXPECT_TRUE (splitText ("[Corvella:" + accented + " " + exampleShareBody + "]", name, body).wasOk());
    EXPECT_EQ (name, accented);

    // Dots inside a name are the name's own: it cannot leave the folder.
    EXPECT_TRUE (splitText (juce::String ("[Corvella:Groove... ") + exampleShareBody + "]", name, body).wasOk());
    EXPECT_EQ (name, "Groove...");
}

TEST (ShareCodeText, DamagedOrImpossibleBodiesAreRefusedWholeWithTheirReason)
{
    const auto tubeAmp = [] (int count, int value) {
        std::vector<int> group { 21, 22, count };
        for (int i = 0; i < count; ++i)
            group.push_back (value);
        return group;
    };
    const auto body = [] (const std::vector<int>& values) { return writeBody (values); };

    auto withTrailing = listOf (formatVersion, 0, {});
    withTrailing.push_back (5);

    const struct
    {
        juce::String body;
        const char* reason;
    } cases[] = {
        { "", "not Base64" },
        { "AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw=", "not Base64" },
        { "AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwm*w==", "not Base64" },
        { "AQCZLCMHZEIZIAEAJJPJ=DKZTCaTyWQymUwmkw==", "not Base64" },
        { "AQCZ LCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw==", "not Base64" },
        { "AQCZLCMHZEIZIAEAJJPJ", "cut short" },
        { body (listOf (0, 0, {})), "version 0" },
        { body (listOf (2, 0, {})), "version 2" },
        { body (listOf (formatVersion, 10, {})), "10 slots" },
        { body (listOf (formatVersion, 9, {})), "9 slots" },
        { body (listOf (formatVersion, 1, { 3, 22, 0 })), "unknown slot" },
        { body (listOf (formatVersion, 1, { 21, 23, 0 })), "unknown module" },
        { body (listOf (formatVersion, 2, { 21, 22, 0, 21, 21, 0 })), "slot twice" },
        { body (listOf (formatVersion, 1, tubeAmp (4, 101))), "parameter value of 101" },
        { body (listOf (formatVersion, 1, tubeAmp (4, 127))), "parameter value of 127" },
        { body (listOf (formatVersion, 1, tubeAmp (101, 0))), "101 parameter values" },
        { body (listOf (formatVersion, 1, cabinetGroup ({ 1, 2 }, 23, 2))), "kind of cabinet" },
        { body (listOf (formatVersion, 1, cabinetGroup (std::vector<int> (11, 0)))), "11 digits" },
        { body (listOf (formatVersion, 1, cabinetGroup ({ 100 }))), "digit of 100" },
        // 10^19 and 2^63, both beyond 2^63 - 1
        { body (listOf (formatVersion, 1, cabinetGroup ({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 10 }))), "64 bits" },
        { body (listOf (formatVersion, 1, cabinetGroup ({ 8, 58, 77, 54, 68, 3, 72, 33, 22, 9 }))), "64 bits" },
        { body (listOf (formatVersion, 0, {}, controlsWith (2, 101))), "\"master mix\" is 101" },
        { body (listOf (formatVersion, 0, {}, controlsWith (4, 7))), "\"polyphony\" is 7" },
        { body (listOf (formatVersion, 0, {}, controlsWith (5, 127))), "\"velocity gain\" is 127" },
        { body (listOf (formatVersion, 0, {}, controlsWith (7, 101))), "\"velocity curve\" is 101" },
        { body (listOf (formatVersion, 0, {}, controlsWith (8, 2))), "\"pitch bends\" is 2" },
        { body (listOf (formatVersion, 0, {}, controlsWith (9, 120))), "\"pitch bend range\" is 120" },
        { body (listOf (formatVersion, 0, {}, controlsWith (10, 101))), "\"after touch\" is 101" },
        { body ({ formatVersion, 1, 21, 22, maxParameters }), "cut short" },
        { body (withTrailing), "values after its controls" },
    };

    for (const auto& c : cases)
    {
        Contents contents;
        contents.controls[0] = 42;
        const auto result = readBody (c.body, contents);
        EXPECT_TRUE (result.failed()) << c.reason;
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.reason << ": " << result.getErrorMessage();
        EXPECT_EQ (contents.controls[0], 42) << "nothing is read from a refused code";
    }
}

TEST (ShareCodeText, TheLargestValuesOfEachKindAreRead)
{
    // The gains reach 1.27, legato 127 ms, 100 everything normalised; 0 polyphony means 1.
    const std::vector<int> largest { 127, 127, 100, 127, 6, 100, 100, 100, 1, 100, 1, 127 };
    const std::vector<int> smallest (numControlValues, 0);

    for (const auto& controls : { largest, smallest })
    {
        std::vector<int> groups { 1, 4, 3, 100, 0, 100 };
        const auto digits = cabinetGroup ({ 7, 58, 77, 54, 68, 3, 72, 33, 22, 9 }); // 2^63 - 1
        groups.insert (groups.end(), digits.begin(), digits.end());

        Contents contents;
        ASSERT_TRUE (readBody (writeBody (listOf (formatVersion, 2, groups, controls)), contents).wasOk());
        ASSERT_EQ (contents.groups.size(), 2u);
        EXPECT_EQ (contents.groups[1].cabinetId, std::numeric_limits<int64_t>::max());
        EXPECT_EQ (std::vector<int> (contents.controls.begin(), contents.controls.end()), controls);
    }
}
