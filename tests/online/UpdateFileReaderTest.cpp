// The update file's reader on its own: the fields each message carries, with their kinds, and
// how values of other types than the file's keys expect are read.

#include "online/UpdateFileReader.h"
#include "model/VersionNumber.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Every text is read for a fixed product, Dunmerro at 1.2.1, so a case needs a version above that,
// such as 1.3.0, to yield a new version message. No call here sets betasRankedLikeReleases, so it
// stays false throughout.
std::vector<UpdateMessage::Ptr> readFile (const std::string& text, bool betasRankedLikeReleases = false)
{
    const UpdateFileReader::Context context { "Dunmerro", parseVersionNumber ("1.2.1"), betasRankedLikeReleases };
    return UpdateFileReader::read (text.data(), text.size(), context);
}

// Flattening the messages to their describe() lines lets one comparison check kinds, order and
// fields together. A wrong number of messages then fails the comparison instead of indexing past
// the end.
juce::StringArray describeAll (const std::vector<UpdateMessage::Ptr>& messages)
{
    juce::StringArray lines;

    for (const auto& message : messages)
        lines.add (message->describe());

    return lines;
}
} // namespace

TEST (UpdateFileReader, EachMessageCarriesItsKindAndFields)
{
    const auto messages = readFile (R"({"server": "dl.example",
        "products": [{"name": "Dunmerro", "version": "1.3.0", "instruments": "Piano;Organ",
                      "whatsnew": ["Faster", "Smaller"]}],
        "samplebanks": [{"name": "Strings", "format": "SFZ", "version": "2", "download": "http://dl.example/s.zip",
                         "copyright": "(c) maker"}]})");
    // Has to be an ASSERT, since the indexing below would run past the end of a shorter vector.
    ASSERT_EQ (messages.size(), 3u);

    ASSERT_EQ (messages[0]->kind(), UpdateMessage::Kind::instruments);
    // A cast to a reference throws on the wrong type, so the kind is asserted first and a mismatch
    // ends the test with a readable failure.
    EXPECT_EQ (dynamic_cast<const UpdateCheckerBlacklistMessage&> (*messages[0]).instruments, "Piano;Organ");

    ASSERT_EQ (messages[1]->kind(), UpdateMessage::Kind::sampleBank);
    const SampleBankRecord expectedBank { "dl.example", "Strings", "SFZ", "2", "http://dl.example/s.zip", "(c) maker" };
    EXPECT_TRUE (dynamic_cast<const UpdateCheckerSampleBankMessage&> (*messages[1]).record == expectedBank);

    // The new version comes last, after the sample bank, although the file lists products before
    // samplebanks.
    ASSERT_EQ (messages[2]->kind(), UpdateMessage::Kind::newVersion);
    const auto& update = dynamic_cast<const UpdateCheckerNewVersionMessage&> (*messages[2]);
    EXPECT_EQ (update.server, "dl.example");
    EXPECT_EQ (update.version, "1.3.0");
    EXPECT_EQ (update.whatsNew, juce::StringArray ("Faster", "Smaller"));
}

// Scalars become text: 1.5 stays "1.5", true is "1" and false is "0", while null, arrays and
// objects become empty. So [1.5, true, null, [1], "x"] keeps all five lines, two of them empty,
// and is described as 1.5|1|||x. A sample bank entry that is a plain string gives no message at
// all.
TEST (UpdateFileReader, ReadsValuesOfOtherTypesAsTheFileFormatSays)
{
    // Each product entry adds its own instruments line, but a file yields at most one new version
    // line. A later entry takes over only when it ranks strictly higher: 1.3.0 survives both a
    // following 1.2.1 and a second 1.3.0, while 32767.0.0 replaces 1.4.0beta.
    const struct
    {
        const char* name;
        std::string file;
        // One line per message, in the order read. With no server in the file, the text after
        // "from" shows two spaces, because the empty server stands between them.
        juce::StringArray expected;
    } cases[] = {
        { "a server that is not a string is empty",
          R"({"server": 7, "products": [{"name": "Dunmerro", "version": "1.3.0"}]})",
          { "instruments: ", "new version: 1.3.0 from  []" } },
        { "numbers, booleans, null and structures as text",
          R"({"products": [{"name": "Dunmerro", "version": "1.3.0", "instruments": {"a": 1},
                            "whatsnew": [1.5, true, null, [1], "x"]}],
              "samplebanks": [{"name": 12, "format": false, "version": null, "download": []}, "not an entry"]})",
          { "instruments: ", "sample bank: 12 0    from ", "new version: 1.3.0 from  [1.5|1|||x]" } },
        { "a numeric version is read as its text",
          R"({"products": [{"name": "Dunmerro", "version": 1.3}]})",
          { "instruments: ", "failed: Could not parse version: 1.3" } },
        { "a missing version does not parse",
          R"({"products": [{"name": "Dunmerro"}]})",
          { "instruments: ", "failed: Could not parse version: " } },
        { "products that are not an array are no entries",
          R"({"products": {"name": "Dunmerro"}})",
          { "failed: Could not fetch information about updates from server" } },
        { "whatsnew that is not an array gives no lines",
          R"({"products": [{"name": "Dunmerro", "version": "1.3.0", "whatsnew": "Faster"}]})",
          { "instruments: ", "new version: 1.3.0 from  []" } },
        { "an equal version after a newer one keeps it",
          R"({"products": [{"name": "Dunmerro", "version": "1.3.0"}, {"name": "Dunmerro", "version": "1.2.1"}]})",
          { "instruments: ", "instruments: ", "new version: 1.3.0 from  []" } },
        { "a version near the top of the int range still ranks as a release",
          R"({"products": [{"name": "Dunmerro", "version": "1.4.0beta"}, {"name": "Dunmerro", "version": "32767.0.0"}]})",
          { "instruments: ", "instruments: ", "new version: 32767.0.0 from  []" } },
        { "a tie keeps the earlier entry",
          R"({"products": [{"name": "Dunmerro", "version": "1.3.0", "whatsnew": ["first"]},
                           {"name": "Dunmerro", "version": "1.3.0", "whatsnew": ["second"]}]})",
          { "instruments: ", "instruments: ", "new version: 1.3.0 from  [first]" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describeAll (readFile (c.file)), c.expected) << c.name;
}
