// The SFZ text parser on small banks: what each header and opcode sets, which errors and
// warnings a text earns and on which line, note names, sample paths (spaces, backslashes,
// letter case, default_path) and the bad banks users bring: empty files, folders, garbage,
// unterminated headers, opcodes without "=", odd line ends and Latin-1 bytes.

#include "instruments/sfz/SfzParser.h"
#include "support/SfzBankFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
// Gives each test its own folder, used both for the bank file and as the place its sample paths
// are resolved from.
class SfzParser : public ::testing::Test
{
protected:
    SfzParser()
        : folder (fixtures::makeTemporaryFolder ("sfz-parser-"))
    {
    }

    ~SfzParser() override { folder.deleteRecursively(); }

    /** The sound of this text, parsed only (no samples loaded). */
    juce::ReferenceCountedObjectPtr<sfzero::Sound> parse (const juce::String& text)
    {
        const auto file = folder.getChildFile ("bank.sfz");
        // The null line ending makes JUCE write the text's own line ends unchanged. Its default
        // would turn them into "\r\n", and the cases with a lone "\r" or "\n" would no longer test
        // what they say.
        file.replaceWithText (text, false, false, nullptr);
        juce::ReferenceCountedObjectPtr<sfzero::Sound> sound (new sfzero::Sound (file));
        sound->parseDefinition();
        return sound;
    }

    juce::ReferenceCountedObjectPtr<sfzero::Sound> parseBytes (const char* data, size_t size)
    {
        // No file is written: the name only supplies the folder for sample paths. The length
        // travels with the data, so a zero byte does not end the text.
        juce::ReferenceCountedObjectPtr<sfzero::Sound> sound (new sfzero::Sound (folder.getChildFile ("bank.sfz")));
        sound->parseText (data, size);
        return sound;
    }

    juce::File folder;
};
} // namespace

TEST_F (SfzParser, ReadsNoteNamesAndNumbers)
{
    // A name is its letter's step plus 12 × (octave + 1): c4 is 0 + 60 and c-1 is 0. Names may
    // pass 127, as b9 does with 11 + 120 = 131, while numbers stop at 256. The results for unknown
    // letters fit a step of -3 and a missing octave read as 0: "h4" gives 60 - 3 = 57 and the
    // empty text 12 - 3 = 9. Reading stops at the first character that doesn't belong, so "60abc"
    // is 60.
    const struct
    {
        const char* text;
        int note;
    } cases[] = {
        { "c4", 60 },
        { "a4", 69 },
        { "C4", 60 },
        { "c#4", 61 },
        { "db4", 61 },
        { "c-1", 0 },
        { "c#-1", 1 },
        { "b9", 131 },
        { "a3", 57 },
        { "60", 60 },
        { "300", 256 },
        { "0", 0 },
        { "h4", 57 },
        { "", 9 },
        { "60abc", 60 },
        { "99999999999999999999", 256 },
        { "c-99999999999", -128 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sfzero::Parser::readNote (c.text), c.note) << c.text;
}

TEST_F (SfzParser, KeySetsTheRangeAndTheKeyCentreAndRegionsTakeTheGroupsSettings)
{
    const auto sound = parse ("<group> lovel=10 hivel=90 volume=-6\n"
                              "<region> key=a3\n"
                              "<region> lokey=60 hikey=c5 pitch_keycenter=62 hivel=50\n"
                              "<group>\n"
                              "<region> trigger=release group=3 off_by=4 pan=-50 tune=-12 transpose=2\n");

    ASSERT_EQ (sound->getNumRegions(), 3);
    EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");

    const auto& a = sound->getRegion (0);
    // One key opcode sets both ends of the range and the key centre; a3 is 9 + 48 = 57. The
    // velocities and the volume come from the group.
    EXPECT_EQ (a.lokey, 57);
    EXPECT_EQ (a.hikey, 57);
    EXPECT_EQ (a.pitch_keycenter, 57);
    EXPECT_EQ (a.lovel, 10);
    EXPECT_EQ (a.hivel, 90);
    EXPECT_FLOAT_EQ (a.volume, -6.0f);

    // A region's own opcode wins over the group's for that region only: hivel becomes 50, while
    // lovel keeps the group's 10. The range takes a number and a note name alike, c5 being 72.
    const auto& b = sound->getRegion (1);
    EXPECT_EQ (b.lokey, 60);
    EXPECT_EQ (b.hikey, 72);
    EXPECT_EQ (b.pitch_keycenter, 62);
    EXPECT_EQ (b.lovel, 10);
    EXPECT_EQ (b.hivel, 50);

    // A group header after regions resets the group settings.
    const auto& c = sound->getRegion (2);
    EXPECT_EQ (c.lovel, 0);
    EXPECT_FLOAT_EQ (c.volume, 0.0f);
    EXPECT_EQ (c.trigger, sfzero::Region::release);
    EXPECT_EQ (c.group, 3);
    EXPECT_EQ (c.off_by, 4);
    EXPECT_FLOAT_EQ (c.pan, -50.0f);
    EXPECT_EQ (c.tune, -12);
    EXPECT_EQ (c.transpose, 2);
}

TEST_F (SfzParser, ErrorsAndWarningsCarryTheirTextAndLine)
{
    const struct
    {
        const char* text;
        const char* errors;   // one per line
        const char* warnings; // one per line
        int regions;
    } cases[] = {
        { "lokey=3", "Setting a parameter outside a region or group (line 1).", "", 0 },
        { "\n\n<region> lokey=3\n<bogus>\nhikey=9", "Illegal tag (line 4).", "", 1 },
        { "<region>\n<regi", "Unterminated tag (line 2).", "", 1 },
        { "<region\n> key=3", "Unterminated tag (line 1).", "", 0 },
        { "<region> lokey 3", "Malformed parameter (line 1).\nMalformed parameter (line 1).", "", 1 },
        { "<region> sample=", "Empty sample path (line 1).", "", 1 },
        { "sample=a.wav", "Adding sample outside a group or region (line 1).", "", 0 },
        { "<region> default_path=x", "\"default_path\" outside of <control> tag (line 1).", "", 1 },
        { "<region> loop_mode=loop_sustain", "", "unsupported opcode: loop_mode=loop_sustain", 1 },
        { "<region> cutoff=3\n<region> cutoff=4 fil_type=lpf_2p", "",
          "unsupported opcode: cutoff\nunsupported opcode: fil_type", 2 },
        { "<control> ampeg_attack=1 ampeg_attack=2\n<region>", "", "unsupported opcode: ampeg_attack (in <control>)",
          1 },
        { "<region>\r\n\r\n<x>\r\r<y>\n\n<z>", "Illegal tag (line 3).\nIllegal tag (line 5).\nIllegal tag (line 7).",
          "", 1 },
        { "// <region> key=1\n<region> / key=1\n<region>", "", "", 2 },
        { "", "", "", 0 },
    };

    for (const auto& c : cases)
    {
        // Line ends are spelled out so that each case stays readable on one line of a failure
        // message.
        SCOPED_TRACE (juce::String (c.text).replace ("\r", "\\r").replace ("\n", "\\n").toStdString());
        const auto sound = parse (c.text);
        // Joining the list checks the number and order of the messages as well as their text.
        EXPECT_EQ (sound->getErrors().joinIntoString ("\n"), c.errors);
        EXPECT_EQ (sound->getWarnings().joinIntoString ("\n"), c.warnings);
        EXPECT_EQ (sound->getNumRegions(), c.regions);
    }
}

TEST_F (SfzParser, NamesMatchOnlyWholeOpcodesAndHeaders)
{
    // A beginning of a name is no name: "<reg>" is no region, "lo" no lokey, and an opcode with
    // no name ("=60") is no sample path.
    const auto sound = parse ("<reg> lo=40\n<region> lo=40 hi=50 k=70 lokeyx=3 =60 key=62\n");
    ASSERT_EQ (sound->getNumRegions(), 1);

    // key=62 comes last and sets both ends, so the warnings below are what show that lo, hi and k
    // were not taken for longer or similar names.
    EXPECT_EQ (sound->getRegion (0).lokey, 62);
    EXPECT_EQ (sound->getRegion (0).hikey, 62);
    EXPECT_EQ (sound->getRegion (0).sample, nullptr);
    EXPECT_TRUE (sound->getErrors().contains ("Illegal tag (line 1).")) << sound->getErrors().joinIntoString ("\n");

    // The last entry ends after the colon and space, because the opcode "=60" has an empty name.
    for (const auto* warning : { "unsupported opcode: lo", "unsupported opcode: hi", "unsupported opcode: k",
                                 "unsupported opcode: lokeyx", "unsupported opcode: " })
        EXPECT_TRUE (sound->getWarnings().contains (warning)) << warning;
}

TEST_F (SfzParser, ValuesFromTheFileAreHeldToTheirRanges)
{
    const auto sound = parse ("<region> offset=-5 loop_start=-100 loop_end=-1 pitch_keycenter=1000000 tune=99999 "
                              "pitch_keytrack=-99999 transpose=500 volume=1e9 pan=-300 ampeg_attack=nan "
                              "ampeg_release=-2 ampeg_sustain=250 hivel=1000 lovel=-1000 group=4294967297 "
                              "amp_veltrack=inf ampeg_vel2decay=-1e30\n");
    ASSERT_EQ (sound->getNumRegions(), 1);
    const auto& r = sound->getRegion (0);

    // A negative position becomes the start of the sample instead of an index before it.
    EXPECT_EQ (r.offset, 0);
    EXPECT_EQ (r.loop_start, 0);
    EXPECT_EQ (r.loop_end, 0);
    EXPECT_EQ (r.pitch_keycenter, sfzero::SfzLimits::highestNote);
    EXPECT_EQ (r.tune, sfzero::SfzLimits::maxTuneCents);
    EXPECT_EQ (r.pitch_keytrack, -sfzero::SfzLimits::maxKeytrackCents);
    EXPECT_EQ (r.transpose, sfzero::SfzLimits::maxTranspose);
    EXPECT_FLOAT_EQ (r.volume, sfzero::SfzLimits::highestVolume);
    EXPECT_FLOAT_EQ (r.pan, -100.0f);
    EXPECT_FLOAT_EQ (r.ampeg.attack, 0.0f) << "not a number keeps the default";
    EXPECT_FLOAT_EQ (r.ampeg.release, 0.0f);
    EXPECT_FLOAT_EQ (r.ampeg.sustain, 100.0f);
    // Velocities are held one step outside 0 to 127 on either side, so an out-of-range bound still
    // lets every velocity through.
    EXPECT_EQ (r.hivel, 128);
    EXPECT_EQ (r.lovel, -1);
    // 4294967297 is 2^32 + 1. A group number is an identity rather than an amount, so it wraps to
    // 1 where the other values are clamped.
    EXPECT_EQ (r.group, 1) << "the low 32 bits";
    // Infinity can be compared with a limit and clamps to it, unlike nan above.
    EXPECT_FLOAT_EQ (r.amp_veltrack, 100.0f);
    EXPECT_FLOAT_EQ (r.ampeg_veltrack.decay, -100.0f);
}

TEST_F (SfzParser, SamplePathsResolveBesideTheFileWithSpacesBackslashesAndAnyLetterCase)
{
    folder.getChildFile ("Samples/Sub Dir").createDirectory();
    // The content need not be audio, because parsing only resolves the paths and never opens the
    // samples.
    folder.getChildFile ("Samples/Sub Dir/Low Sine.wav").replaceWithText ("x");
    folder.getChildFile ("Samples/high.wav").replaceWithText ("x");

    // With no further opcode on its line, a path runs to the line's end, spaces included. The
    // second region spells the first one's path in other letter case and with forward slashes.
    const auto sound = parse ("<region> sample=Samples\\Sub Dir\\Low Sine.wav\n"
                              "<region> sample=samples/SUB DIR/low sine.WAV\n"
                              "<region> sample=./Samples/../Samples/high.wav key=60\n"
                              "<region> sample=Samples/high.wav lokey=3 hikey=4\n"
                              "<region> sample=missing.wav\n");

    ASSERT_EQ (sound->getNumRegions(), 5);
    const auto low = folder.getChildFile ("Samples/Sub Dir/Low Sine.wav");
    const auto high = folder.getChildFile ("Samples/high.wav");

    ASSERT_NE (sound->getRegion (0).sample, nullptr);
    EXPECT_EQ (sound->getRegion (0).sample->getFile(), low);
    // Both spellings must resolve to the name on disk before samples are compared; otherwise the
    // same file would be held twice.
    EXPECT_EQ (sound->getRegion (1).sample, sound->getRegion (0).sample) << "one sample per file";
    EXPECT_EQ (sound->getRegion (2).sample->getFile(), high);
    EXPECT_EQ (sound->getRegion (2).lokey, 60) << "an opcode after the path on its line";
    EXPECT_EQ (sound->getRegion (3).sample, sound->getRegion (2).sample);
    EXPECT_EQ (sound->getRegion (3).hikey, 4);
    // A missing file still gets its sample entry and raises no error at this stage.
    EXPECT_EQ (sound->getRegion (4).sample->getFile(), folder.getChildFile ("missing.wav"));
    // Five regions share three samples: the low sine, the high one and the missing file.
    EXPECT_EQ (sound->getNumSamples(), 3);
    EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
}

TEST_F (SfzParser, APathWithASpaceIsCutWhenAnotherOpcodeFollowsOnItsLine)
{
    const auto sound = parse ("<region> sample=my sine.wav key=60\n");
    ASSERT_EQ (sound->getNumRegions(), 1);
    // With key=60 later on the line, the path ends at its first space. What remains, "sine.wav",
    // has no "=" and becomes the malformed parameter, and reading then goes on with key=60.
    EXPECT_EQ (sound->getRegion (0).sample->getFile(), folder.getChildFile ("my"));
    EXPECT_EQ (sound->getRegion (0).lokey, 60);
    EXPECT_EQ (sound->getErrors(), juce::StringArray ({ "Malformed parameter (line 1)." }));
}

TEST_F (SfzParser, DefaultPathOfTheControlHeaderLeadsTheSamplePaths)
{
    // The trailing backslash matters: the default path is put in front of the sample name, and
    // here it supplies the separator between them. It also ends before the next opcode on its
    // line. volume is a known opcode, but not one for this header, so it is only warned about.
    const auto sound = parse ("<control> default_path=Bank\\Waves\\ volume=3\n<region> sample=a.wav\n");
    ASSERT_EQ (sound->getNumRegions(), 1);
    EXPECT_EQ (sound->getRegion (0).sample->getFile(), folder.getChildFile ("Bank/Waves/a.wav"));
    EXPECT_EQ (sound->getWarnings(), juce::StringArray ({ "unsupported opcode: volume (in <control>)" }));
}

TEST_F (SfzParser, UnreadableFilesGiveOneErrorAndNoRegions)
{
    // Each case fails for a different reason, and the message must name that reason. The last file
    // has an empty path, so its message quotes an empty name.
    const std::pair<juce::File, const char*> cases[] = {
        { folder.getChildFile ("nothing.sfz"), "it does not exist" },
        { folder, "it is a folder, not a file" },
        { juce::File(), "no file is named" },
    };

    for (const auto& [file, reason] : cases)
    {
        juce::ReferenceCountedObjectPtr<sfzero::Sound> sound (new sfzero::Sound (file));
        sound->parseDefinition();
        EXPECT_EQ (sound->getErrors(),
                   juce::StringArray ({ "Couldn't read \"" + file.getFullPathName() + "\" (" + reason + ")" }));
        EXPECT_EQ (sound->getNumRegions(), 0);
    }
}

TEST_F (SfzParser, AHugeTokenIsReadInTimeLinearInItsLength)
{
    // Eight megabytes in one opcode name and one value (a quadratic reading took minutes): the
    // bank is read, the name reported as unsupported.
    const auto name = std::string (4 << 20, 'x'), value = std::string (4 << 20, '\xe9');
    const auto text = "<region> key=60 " + name + "=" + value + "\n";
    const auto sound = parseBytes (text.data(), text.size());
    ASSERT_EQ (sound->getNumRegions(), 1);
    ASSERT_EQ (sound->getWarnings().size(), 1);
    // The name must arrive uncut: 20 characters of message and 4194304 of name.
    EXPECT_EQ (sound->getWarnings()[0].length(), juce::String ("unsupported opcode: ").length() + (int) name.size());
}

TEST_F (SfzParser, GarbageLatin1AndNulBytesNeverStopTheParser)
{
    // The zero byte near the end is part of the test. Taking one off the size removes only the
    // terminator that the compiler adds to the literal.
    const char bytes[] = "<region> key=\xe9\xe8 sample=caf\xe9.wav\r\n\xff\xfe<gro\xffup>\r\n<region> hikey=\x80\0x";
    const auto sound = parseBytes (bytes, sizeof (bytes) - 1);

    ASSERT_EQ (sound->getNumRegions(), 2);
    ASSERT_NE (sound->getRegion (0).sample, nullptr);
    // The byte e9 is read as Latin-1 and becomes the same letter that UTF-8 writes as c3 a9.
    EXPECT_EQ (sound->getRegion (0).sample->getFile().getFileName(),
               juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9.wav")));
    EXPECT_EQ (sound->getErrors(), juce::StringArray ({ "Malformed parameter (line 2)." }));
}

TEST_F (SfzParser, ManyRegionsOnOneSampleShareItAndABankStopsAtTheRegionLimit)
{
    juce::String text;
    // The keys repeat after 128 regions; identical ranges are no reason to merge regions, so all
    // 200 remain.
    for (int i = 0; i < 200; ++i)
        text << "<region> sample=one.wav key=" << i % 128 << "\n";

    const auto sound = parse (text);
    EXPECT_EQ (sound->getNumRegions(), 200);
    EXPECT_EQ (sound->getNumSamples(), 1);

    juce::MemoryOutputStream many;
    // Five headers too many must give one error in total, not one for each header past the limit.
    for (int i = 0; i < sfzero::Parser::maxRegions + 5; ++i)
        many << "<region>";
    const auto tooMany = parseBytes (static_cast<const char*> (many.getData()), many.getDataSize());
    EXPECT_EQ (tooMany->getNumRegions(), sfzero::Parser::maxRegions);
    EXPECT_EQ (tooMany->getErrors().size(), 1);
}
