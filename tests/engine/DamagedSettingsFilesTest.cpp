// Settings files as damage, other programs and hand edits leave them: a file that is not read
// exactly is set aside with the reason in the log, and a value longer than its setting may hold
// is dropped with a short line in the log; the next save never writes back less than the file
// held without a copy, nor a value no reader could use.

#include "engine/UserSettings.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace
{
// settingsFile(), aside() and each UserSettings here are built from this one name, so the tests
// look at the very files the settings read and write.
constexpr const char* settingsProduct = "Dunmerro";

/** Longer than any setting may hold: the update file's instruments text, the longest, stops at a
    megabyte. */
const int tooLongBytes = 2 * 1024 * 1024;

// The terminating zero is not among these bytes. With it, each text file below would hold a zero
// byte, which is a reason for a file to be set aside.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** Bytes as they stand, whether or not they are UTF-8. */
juce::MemoryBlock raw (const std::string& bytes)
{
    return { bytes.data(), bytes.size() };
}

// The declaration is a parameter of its own, so a case can declare an encoding that its bytes do
// not have.
juce::String xmlSettings (const juce::String& values, const juce::String& declaration = "encoding=\"UTF-8\"")
{
    return "<?xml version=\"1.0\" " + declaration + "?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

// Name and value go in unescaped, so callers must pass text without quotes, ampersands or angle
// brackets.
juce::String xmlValue (const juce::String& name, const juce::String& value)
{
    return "  <VALUE name=\"" + name + "\" val=\"" + value + "\"/>\n";
}

/** JUCE's binary form of the values: their count, then each name and value ending in a zero. */
juce::MemoryBlock binaryBody (const juce::StringPairArray& values)
{
    // For the values of readable() this gives 37 bytes: 4 for the count, 6 and 10 for the first
    // name and value, 11 and 6 for the second, each text with its zero.
    juce::MemoryOutputStream out;
    out.writeInt (values.size());

    for (int i = 0; i < values.size(); ++i)
    {
        out.writeString (values.getAllKeys()[i]);
        out.writeString (values.getAllValues()[i]);
    }

    return out.getMemoryBlock();
}

juce::MemoryBlock withMagic (const char* magic, const juce::MemoryBlock& body)
{
    // Exactly four characters are copied, without the literal's terminating zero.
    juce::MemoryBlock file (magic, 4);
    file.append (body.getData(), body.getSize());
    return file;
}

juce::MemoryBlock zlibPacked (const juce::MemoryBlock& body)
{
    // compressBound gives the most room the packed data can need. compress2 takes that as the
    // capacity and writes the real length back into size, and the block is then trimmed to it.
    // Without the trim, the unused rest would stand as extra bytes after the compressed data.
    auto size = compressBound ((uLong) body.getSize());
    juce::MemoryBlock packed (size);
    compress2 (static_cast<Bytef*> (packed.getData()), &size, static_cast<const Bytef*> (body.getData()),
               (uLong) body.getSize(), 9);
    packed.setSize (size);
    return packed;
}

// The block is taken by value, so the caller's bytes stay whole for the next case. bytesOff must
// not exceed the block's size, or the unsigned subtraction wraps around.
juce::MemoryBlock cut (juce::MemoryBlock block, size_t bytesOff)
{
    block.setSize (block.getSize() - bytesOff);
    return block;
}

// A std::string carries its own length, so even a single zero byte can be appended.
juce::MemoryBlock joined (juce::MemoryBlock block, const std::string& more)
{
    block.append (more.data(), more.size());
    return block;
}

/** The text in UTF-16, little-endian after its byte-order mark, with one unit replaced (or none). */
juce::MemoryBlock utf16 (const juce::String& text, int unitToReplace = -1, char16_t replacement = 0)
{
    juce::MemoryOutputStream out;
    out.writeByte ((char) 0xff);
    out.writeByte ((char) 0xfe);
    auto* units = text.toUTF16().getAddress();

    // The loop ends before the terminating zero, which is not written. The default index of -1
    // matches no unit, so the text then goes out unchanged.
    for (int i = 0; units[i] != 0; ++i)
        out.writeShort ((short) (i == unitToReplace ? replacement : units[i]));

    return out.getMemoryBlock();
}

// The order counts: binaryBody() writes these in turn, so cutting its end damages the second
// value, "Synth", and leaves the first one whole.
juce::StringPairArray readable()
{
    juce::StringPairArray values;
    values.set ("patch", "Bass Jazz");
    values.set ("midioutput", "Synth");
    return values;
}

class DamagedSettingsFilesTest : public ::testing::Test
{
protected:
    juce::File folder() const { return home.getMakerFolder(); }
    juce::File settingsFile() const { return folder().getChildFile (juce::String (settingsProduct) + ".settings"); }
    // The ending is added to the full file name and does not replace ".settings".
    juce::File aside() const { return folder().getChildFile (juce::String (settingsProduct) + ".settings.unreadable"); }

    // ASSERT_TRUE returns without a value, so this has to be a void method. A failure there leaves
    // only this method, and the calling test goes on.
    void write (const juce::MemoryBlock& bytes)
    {
        // The whole folder goes first, so a file set aside in an earlier case cannot pass for this
        // case's copy.
        folder().deleteRecursively();
        ASSERT_TRUE (folder().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Reads the file itself and not a UserSettings, so a test sees what was saved and not what is
    // held in memory. It expects and does not assert, because it has a value to return.
    static juce::StringPairArray onDisk (const juce::File& file)
    {
        juce::StringPairArray values;
        juce::String problem;
        EXPECT_TRUE (readSettingsFile (file, values, problem)) << problem;
        return values;
    }

    fixtures::TemporaryHome home;
};
} // namespace

TEST_F (DamagedSettingsFilesTest, AFileThatIsNotReadExactlyIsSetAsideAndTheLogSaysWhy)
{
    const auto body = binaryBody (readable());
    const auto values = xmlValue ("patch", "Bass Jazz") + xmlValue ("midioutput", "Synth");
    // 0xe9 is an accented e in ISO-8859-1. In UTF-8 it begins a character of three bytes, but a
    // space follows it here.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<PROPERTIES>\n"
                               "  <VALUE name=\"patch\" val=\"Caf\xe9 Bass\"/>\n</PROPERTIES>\n";
    // 0xc3 announces one more byte of the same character, and 0x28 is a plain opening bracket,
    // which cannot be that byte.
    const std::string brokenUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                   "  <VALUE name=\"patch\" val=\"Bass \xc3\x28 Jazz\"/>\n</PROPERTIES>\n";

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The beginning of the reason as the log gives it in brackets. Its numbers follow from the
        // bytes: cutting all but 2 bytes of the binary body leaves half of the 4-byte count, and
        // cutting 3 bytes takes the last two letters of "Synth" and its zero. In the UTF-16 case
        // 0xd800 is the first half of a pair, and a plain letter follows it.
        const char* reason;
    } cases[] = {
        { "the compressed form with a body that is no zlib data",
          withMagic ("CPRP", bytesOf ("these bytes were never compressed")), "its compressed data is damaged" },
        { "the compressed form cut short", withMagic ("CPRP", cut (zlibPacked (body), 6)),
          "its compressed data ends before its end" },
        { "the compressed form with bytes after its data", joined (withMagic ("CPRP", zlibPacked (body)), "more"),
          "it holds 4 bytes after its compressed data" },
        { "the binary form cut inside its last value", withMagic ("PROP", cut (body, 3)),
          "it ends inside its value 2 of 2" },
        { "the binary form cut inside its count of values", withMagic ("PROP", cut (body, body.getSize() - 2)),
          "it ends before the number of its values" },
        { "the binary form with bytes after its values", joined (withMagic ("PROP", body), "extra"),
          "it holds 5 bytes after its 2 values" },
        { "ISO-8859-1 text", raw (latin1), "it is not UTF-8 text" },
        { "ISO-8859-1 declared, its text all ASCII", bytesOf (xmlSettings (values, "encoding=\"ISO-8859-1\"")),
          "it declares the encoding ISO-8859-1 and is read as UTF-8" },
        { "bytes no UTF-8 has", raw (brokenUtf8), "it is not UTF-8 text" },
        { "UTF-16 with half a character", utf16 (xmlSettings (values), 60, 0xd800), "it is not UTF-16 text" },
        { "UTF-16 declaring ISO-8859-1", utf16 (xmlSettings (values, "encoding=\"ISO-8859-1\"")),
          "it declares the encoding ISO-8859-1 and is read as UTF-16" },
        { "a second document after the settings", bytesOf (xmlSettings (values) + "<PROPERTIES/>\n"),
          "it is not well-formed XML" },
        { "a zero byte after the settings", joined (bytesOf (xmlSettings (values)), std::string (1, '\0')),
          "it holds a zero byte" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        write (c.bytes);

        {
            // The inner block ends the settings' life before the files are compared, so the checks
            // see what remains after the save and the destructor.
            UserSettings settings (settingsProduct);
            EXPECT_EQ (settings.getUnreadableFile(), aside());
            // The fallback comes back even where "Bass Jazz" could still be read, as in the binary
            // form cut in its second value: nothing is taken from a file that is read only in
            // part.
            EXPECT_EQ (settings.getStartupPatch ("Rhodes"), "Rhodes");

            const auto log = settings.takeLogLines().joinIntoString ("\n");
            EXPECT_TRUE (log.contains ("Warning: the settings file " + settingsFile().getFullPathName()
                                       + " could not be read (" + c.reason))
                << log;
            EXPECT_TRUE (log.contains ("it is kept as " + aside().getFullPathName())) << log;

            // A new value gives the save something of its own to write, which is then looked for
            // in the file that takes the damaged one's place.
            settings.getProperties().setValue ("midiinput", "Keyboard");
            EXPECT_TRUE (settings.save());
        }

        juce::MemoryBlock kept;
        EXPECT_TRUE (aside().loadFileAsData (kept) && kept == c.bytes) << "the file is kept as it was";
        EXPECT_EQ (onDisk (settingsFile())["midiinput"], "Keyboard");
    }
}

TEST_F (DamagedSettingsFilesTest, EveryFormJuceWritesStillReads)
{
    // The forms above, whole: nothing is set aside, and every value reads as it was.
    const auto body = binaryBody (readable());
    const auto values = xmlValue ("patch", "Bass Jazz") + xmlValue ("midioutput", "Synth");

    // Two XML cases rest on the standard: a document without a declaration is read as UTF-8, and
    // the names of encodings ignore case.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "the compressed form", withMagic ("CPRP", zlibPacked (body)) },
        { "the binary form", withMagic ("PROP", body) },
        { "the XML form", bytesOf (xmlSettings (values)) },
        { "the XML form without a declaration", bytesOf ("<PROPERTIES>" + values + "</PROPERTIES>") },
        { "the XML form declaring utf-8 in small letters", bytesOf (xmlSettings (values, "encoding=\"utf-8\"")) },
        { "the XML form in UTF-16", utf16 (xmlSettings (values, "encoding=\"UTF-16\"")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        write (c.bytes);

        UserSettings settings (settingsProduct);
        EXPECT_EQ (settings.getUnreadableFile(), juce::File());
        EXPECT_TRUE (settings.takeLogLines().isEmpty());
        // This differs from the fallback, so it can only have come from the file.
        EXPECT_EQ (settings.getStartupPatch ("Rhodes"), "Bass Jazz");
        EXPECT_EQ (settings.getProperties().getValue ("midioutput"), "Synth");
    }
}

TEST_F (DamagedSettingsFilesTest, AValueLongerThanItsSettingMayHoldIsDroppedWithAShortLineAndNotSavedBack)
{
    const auto tooLong = juce::String::repeatedString ("a", tooLongBytes);

    // The limit depends on the setting, not on the length alone: 3000 characters are too many for
    // "midioutput", while 10000 under the unknown "someday" and 500000 in "instruments" are kept.
    // For a patch name the cases stand on both sides of the limit, 200 kept and 300 dropped, and
    // for its folder 250 and 300.
    const struct
    {
        const char* what;
        const char* key;
        juce::String value;
        bool kept;
    } cases[] = {
        { "a patch name of megabytes", "patch", tooLong, false },
        { "a patch name longer than a patch name may be", "patch", juce::String::repeatedString ("N", 300), false },
        { "a patch in a folder whose name no folder may have", "patch",
          juce::String::repeatedString ("F", 300) + "/Bass Jazz", false },
        { "a setting the program does not know, of megabytes", "someday", tooLong, false },
        { "a MIDI output's name of pages", "midioutput", juce::String::repeatedString ("Synth ", 500), false },
        { "a folder's path longer than a path may be", "sfzs", "/" + juce::String::repeatedString ("f", 5000), false },
        { "a patch name as long as a patch name may be", "patch", juce::String::repeatedString ("N", 200), true },
        { "a patch in a folder of a long name", "patch", juce::String::repeatedString ("F", 250) + "/Bass Jazz", true },
        { "a setting the program does not know, of ten kilobytes", "someday",
          juce::String::repeatedString ("0123456789", 1000), true },
        { "the update file's instruments text of half a megabyte", "instruments",
          juce::String::repeatedString ("Bass;", 100000), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto values = readable();
        // This replaces the value where readable() already has the key ("patch", "midioutput") and
        // adds a third value otherwise.
        values.set (c.key, c.value);
        folder().deleteRecursively();
        // Unlike write(), nothing makes the folder again after the deletion, so writeSettingsFile
        // has to succeed with the folder missing.
        ASSERT_TRUE (writeSettingsFile (settingsFile(), values));

        {
            UserSettings settings (settingsProduct);
            // One value too long does not make the file unreadable: it stays in its place and only
            // the value goes.
            EXPECT_EQ (settings.getUnreadableFile(), juce::File());
            EXPECT_EQ (settings.getProperties().containsKey (c.key), c.kept);

            const auto lines = settings.takeLogLines();

            if (c.kept)
            {
                EXPECT_TRUE (lines.isEmpty()) << lines.joinIntoString ("\n");
            }
            else
            {
                // A plain expectation is enough before lines[0], because juce::StringArray gives
                // an empty string for an index out of range.
                EXPECT_EQ (lines.size(), 1);
                EXPECT_TRUE (lines[0].startsWith ("Warning: setting " + juce::String (c.key))) << lines[0];
                EXPECT_LT (lines.joinIntoString ("\n").length(), 400) << "the log shows the value's beginning only";
            }

            if (! c.kept && juce::String (c.key) == "patch")
                EXPECT_EQ (settings.getStartupPatch ("Rhodes"), "Rhodes");

            // No value was set since the file was read, and still this save has to take the
            // dropped value off the disk.
            EXPECT_TRUE (settings.save());
        }

        const auto saved = onDisk (settingsFile());
        EXPECT_EQ (saved.containsKey (c.key), c.kept) << "a dropped value is not saved back";
        if (juce::String (c.key) != "midioutput")
            EXPECT_EQ (saved["midioutput"], "Synth") << "the other values stay";

        // A kept value must come back whole, not shortened to some limit.
        if (c.kept)
            EXPECT_EQ (saved[c.key], c.value);
    }
}

TEST_F (DamagedSettingsFilesTest, AFileDamagedWhileTheSettingsAreOpenIsSetAsideByTheSave)
{
    ASSERT_TRUE (folder().createDirectory());
    ASSERT_TRUE (writeSettingsFile (settingsFile(), readable()));

    // The values are read here, while the file is still whole. From now on "Bass Jazz" is in
    // memory and no longer depends on the file.
    UserSettings settings (settingsProduct);
    // Takes away whatever loading logged, so that the lines checked below come from the save.
    settings.takeLogLines();

    // Another program (an older version writing its compressed form, a disk tool) leaves this.
    const auto damaged = withMagic ("CPRP", bytesOf ("not compressed at all"));
    ASSERT_TRUE (settingsFile().replaceWithData (damaged.getData(), damaged.getSize()));

    settings.getProperties().setValue ("midiinput", "Keyboard");
    // The save has to look at the file again before replacing it, since it was sound when it was
    // opened.
    EXPECT_TRUE (settings.save());

    juce::MemoryBlock kept;
    ASSERT_TRUE (aside().loadFileAsData (kept));
    EXPECT_TRUE (kept == damaged);

    const auto log = settings.takeLogLines().joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("could not be read (its compressed data is damaged")) << log;
    EXPECT_TRUE (log.contains ("this instance's settings are saved in its place")) << log;

    const auto saved = onDisk (settingsFile());
    EXPECT_EQ (saved["midiinput"], "Keyboard");
    // This value was never set in the test and is not in the damaged bytes, so the save must have
    // written all it held in memory and not just the change.
    EXPECT_EQ (saved["patch"], "Bass Jazz");
}
