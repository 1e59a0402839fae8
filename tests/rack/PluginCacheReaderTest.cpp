// The plug-in cache reader on outside data: only a well-formed document with the root "PLUGIN"
// (any case) naming a hosted format (VST3, LV2) becomes a description; a cache file can never name
// a script, a native module or an impulse response. Then the folder: the files of both formats in
// every sub-folder, VST3 before LV2, nothing else, no huge files, and a later duplicate replaces
// an earlier one in place.

#include "rack/PluginCacheReader.h"
#include "rack/hosted/PluginCache.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
// Feeds cache texts to the reader, one at a time through parse or as a folder through readFolder,
// and checks which become descriptions and with what fields. pluginText builds a one-element
// document in which the file path follows the name while both ids stay fixed, so two texts with
// the same name describe the same plug-in even when their formats differ. It inserts the name
// unescaped, which lets a test pass in character references. Other tests fill a
// juce::PluginDescription, write it with PluginCache::makeDescriptionText and read it back.
juce::String pluginText (const juce::String& format, const juce::String& name = "Echo",
                         const juce::String& tag = "PLUGIN", const juce::String& extra = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + tag + " name=\"" + name + "\" format=\"" + format
           + "\" category=\"Delay\" manufacturer=\"Maker\" version=\"1.0\" file=\"/plugins/" + name
           + ".vst3\" uniqueId=\"1a2B\" uid=\"1a2B\" isInstrument=\"0\" fileTime=\"10\" infoUpdateTime=\"20\" "
             "numInputs=\"2\" numOutputs=\"2\" isShell=\"0\" "
           + extra + "/>";
}

// Owns a fresh temporary directory for one test. The destructor removes the whole tree, so it is
// cleaned up even when an ASSERT leaves the test early.
struct Folder
{
    Folder()
        : folder (fixtures::makeTemporaryFolder ("pelvanore-cache-"))
    {
    }
    ~Folder() { folder.deleteRecursively(); }

    // The path is relative and may contain sub-folders, as in "deeper/LV2_Hall.txt". The parent is
    // created first because writing a file does not create missing directories.
    void write (const juce::String& path, const juce::String& text)
    {
        auto file = folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }

    juce::File folder;
};
} // namespace

TEST (PluginCacheReader, AcceptsOnlyADocumentDescribingAHostedPlugin)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    // The root's case is ignored, but the format must match exactly: "plugin" passes and "vst3"
    // does not. After the root a comment and line breaks are accepted, while text, a second root
    // or a second declaration refuse the whole document. The broken UTF-8 row passes its length in
    // bytes: 36 ends the text just after the first of the four braces.
    const Case cases[] = {
        { "a VST3 description", pluginText ("VST3"), true },
        { "an LV2 description", pluginText ("LV2"), true },
        { "the root in lower case", pluginText ("VST3", "Echo", "plugin"), true },
        { "the root PLUGINS", pluginText ("VST3", "Echo", "PLUGINS"), false },
        { "format NHX (a native module)", pluginText ("NHX"), false },
        { "format MidiMachine (a script)", pluginText ("MidiMachine"), false },
        { "format Cabinet (an impulse response)", pluginText ("Cabinet"), false },
        { "format Built-in", pluginText ("Built-in"), false },
        { "format VST (not hosted)", pluginText ("VST"), false },
        { "format vst3 in another case", pluginText ("vst3"), false },
        { "no format", "<PLUGIN name=\"x\"/>", false },
        { "not XML", "this is no description", false },
        { "empty", "", false },
        { "two roots", pluginText ("VST3") + pluginText ("VST3"), false },
        { "unclosed", "<PLUGIN name=\"x\" format=\"VST3\"", false },
        { "text after the root", pluginText ("VST3") + " trailing words", false },
        { "a comment after the root", pluginText ("VST3") + "\n<!-- written by the scanner -->\n", true },
        { "broken UTF-8 (JUCE's parser would read past the end)",
          juce::String::fromUTF8 ("<PLUGIN name=\"x\" f\xff\xff\xff\x01t=\"VST3\"/></P{{{{", 36), false },
        { "a processing instruction and text inside (JUCE's parser would loop for ever)",
          "<PLUGIN name=\"x\" format=\"VST3\"><?pi x?>~</PLUGIN>", false },
        { "a second declaration", pluginText ("VST3") + "<?xml version=\"1.0\"?>", false },
    };

    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's text
    // names the one that failed.
    for (const auto& c : cases)
        EXPECT_EQ (PluginCacheReader::parse (c.text).has_value(), c.accepted) << c.what;
}

TEST (PluginCacheReader, MapsTheAttributesAsJuceWritesThem)
{
    // The values differ from the defaults of juce::PluginDescription and from each other where a
    // mix-up is possible (two ids, 1 input against 2 outputs), so a dropped or swapped attribute
    // shows.
    juce::PluginDescription original;
    original.name = "Spring";
    original.descriptiveName = "Spring reverb";
    original.pluginFormatName = "LV2";
    original.category = "Reverb";
    original.manufacturerName = "Maker";
    original.version = "2.1";
    original.fileOrIdentifier = "urn:maker:spring";
    original.uniqueId = 0x1234;
    original.deprecatedUid = 0x1a2b;
    original.isInstrument = true;
    // Milliseconds that are no whole number of seconds: a time cut to seconds would come back as
    // 1234000 and fail the comparison below.
    original.lastFileModTime = juce::Time (1234567);
    original.numInputChannels = 1;
    original.numOutputChannels = 2;

    const auto read = PluginCacheReader::parse (PluginCache::makeDescriptionText (original));
    // Must be an ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE (read.has_value());
    // isDuplicateOf compares just the file and the two ids; the identifier string on the next line
    // brings in the format and the name as well.
    EXPECT_TRUE (read->isDuplicateOf (original));
    EXPECT_EQ (read->createIdentifierString(), original.createIdentifierString());
    EXPECT_EQ (read->descriptiveName, "Spring reverb");
    EXPECT_EQ (read->category, "Reverb");
    EXPECT_TRUE (read->isInstrument);
    EXPECT_EQ (read->lastFileModTime, original.lastFileModTime);
    EXPECT_EQ (read->numInputChannels, 1);
    EXPECT_EQ (read->numOutputChannels, 2);
    // 1 * 4096 + 10 * 256 + 2 * 16 + 11 = 6699. A decimal reading would stop at the letter and
    // give 1.
    EXPECT_EQ (read->deprecatedUid, 6699); // "1a2b" read as hexadecimal
}

TEST (PluginCacheReader, MissingAttributesGiveEmptyTextsAndZeroesAndBadCountsAreClamped)
{
    // The format alone is enough for a description; a missing name or file does not refuse it.
    const auto bare = PluginCacheReader::parse ("<PLUGIN format=\"VST3\"/>");
    ASSERT_TRUE (bare.has_value());
    EXPECT_TRUE (bare->name.isEmpty());
    EXPECT_TRUE (bare->fileOrIdentifier.isEmpty());
    EXPECT_EQ (bare->numInputChannels, 0);
    EXPECT_FALSE (bare->isInstrument);

    // Counts out of range are pulled to the nearest limit instead of refusing the document: -5
    // becomes 0 and 99999999 becomes maxChannels.
    const auto wild = PluginCacheReader::parse ("<PLUGIN format=\"VST3\" numInputs=\"-5\" numOutputs=\"99999999\"/>");
    ASSERT_TRUE (wild.has_value());
    EXPECT_EQ (wild->numInputChannels, 0);
    EXPECT_EQ (wild->numOutputChannels, PluginCacheReader::maxChannels);
}

TEST (PluginCacheReader, ReadsBothFormatsInEverySubFolderAndNothingElse)
{
    Folder cache;
    cache.write ("VST3_Echo.txt", pluginText ("VST3", "Echo"));
    cache.write ("deeper/LV2_Hall.txt", pluginText ("LV2", "Hall"));
    cache.write ("VST3_Failed.txt", "");                          // a failed plug-in's marker
    cache.write ("VST3_Note.txt", "Verified: 1 plug-in(s) in x"); // a marker's note
    // The content would pass parse, so it is the file name that keeps this one out. In the NHX and
    // LV2_Script files below, the content names a format that parse refuses.
    cache.write ("AU_Other.txt", pluginText ("VST3", "Other"));
    cache.write ("VST_Other.xml", pluginText ("VST3", "Other"));
    cache.write ("NHX_Module.txt", pluginText ("NHX", "Module"));
    cache.write ("LV2_Script.txt", pluginText ("MidiMachine", "Script"));
    // A well-formed description made too long by a padding attribute of 70000 characters.
    cache.write ("VST3_Huge.txt", pluginText ("VST3", "Huge", "PLUGIN",
                                              "padding=\"" + juce::String::repeatedString ("x", 70000) + "\""));

    ModuleList list;
    PluginCacheReader::readFolder (cache.folder, list);

    juce::StringArray names;
    for (const auto& description : list.getTypes())
        names.add (description.name);

    // StringArray equality includes the order: Echo comes first although "LV2_Hall.txt" sorts
    // before "VST3_Echo.txt" by file name.
    EXPECT_EQ (names, juce::StringArray ({ "Echo", "Hall" }));
}

TEST (PluginCacheReader, ALaterDuplicateReplacesTheEarlierInPlace)
{
    Folder cache;
    // All three texts carry the same ids, so the path decides: A and C both give
    // /plugins/Same.vst3, while B gives /plugins/Other.vst3 and stays an entry of its own.
    cache.write ("VST3_A.txt", pluginText ("VST3", "Same"));
    cache.write ("VST3_B.txt", pluginText ("VST3", "Other"));
    cache.write ("LV2_C.txt", pluginText ("LV2", "Same"));

    ModuleList list;
    PluginCacheReader::readFolder (cache.folder, list);

    // The LV2 file names the same file and ids as a VST3 one: it replaces that entry in place.
    const auto types = list.getTypes();
    ASSERT_EQ (types.size(), 2);

    // "Same" was read as VST3 first and must end as LV2; "Other" keeps VST3.
    for (const auto& type : types)
        EXPECT_EQ (type.pluginFormatName, type.name == "Same" ? "LV2" : "VST3") << type.name;
}

TEST (PluginCacheReader, AMissingFolderAddsNothing)
{
    ModuleList list;
    PluginCacheReader::readFolder (juce::File ("/nonexistent/pelvanore/Plugins64"), list);
    // A default juce::File has an empty path, a different case from a path that does not exist.
    // Both must return without adding an entry.
    PluginCacheReader::readFolder (juce::File(), list);
    EXPECT_EQ (list.getNumTypes(), 0);
}

TEST (PluginCacheReader, Utf8NamesOfLv2PluginsSurviveTheCacheAndOldByteNamesReadBackDecoded)
{
    // JUCE's LV2 format hands the library's UTF-8 bytes over one character per byte: "\u03bc"
    // arrives as "\u00ce\u00bc", and caches written before were written so.
    const auto mu = juce::String::fromUTF8 ("\xce\xbc-Law Compressor");
    const auto asBytes = juce::String (juce::CharPointer_UTF8 ("\xc3\x8e\xc2\xbc-Law Compressor"));
    // Guards the test's own input: the letter mu is one character, encoded as the bytes CE BC, and
    // asBytes holds U+00CE and U+00BC in its place, hence one character more.
    ASSERT_EQ (asBytes.length(), mu.length() + 1);

    juce::PluginDescription lv2;
    lv2.name = lv2.descriptiveName = asBytes;
    lv2.manufacturerName = juce::String (juce::CharPointer_UTF8 ("Fran\xc3\x83\xc2\xa7ois"));
    lv2.pluginFormatName = "LV2";
    lv2.fileOrIdentifier = "urn:example:mulaw";

    const auto text = PluginCache::makeDescriptionText (lv2);
    // 206 is 0xCE, the first garbled character. Its absence shows that the name is already decoded
    // when the text is written, not just when it is read.
    EXPECT_FALSE (text.contains ("&#206;")) << text;
    const auto read = PluginCacheReader::parse (text);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, mu);
    EXPECT_EQ (read->manufacturerName, juce::String::fromUTF8 ("Fran\xc3\xa7ois"));
    // The file name is built from the decoded name too, with the space dropped.
    EXPECT_EQ (PluginCache::getDescriptionFileName (lv2),
               "LV2_" + juce::String::fromUTF8 ("\xce\xbc") + "-LawCompressor.txt");

    // A cache file written garbled, as the scan wrote it before.
    const auto old = PluginCacheReader::parse (pluginText ("LV2", "&#206;&#188;-Law Compressor"));
    // The references 206 and 188 stand for U+00CE and U+00BC, so here the decoding has to happen
    // on the reading side.
    ASSERT_TRUE (old.has_value());
    EXPECT_EQ (old->name, mu);

    // Texts that are no UTF-8 byte strings stay as they are, and so does every VST3 name.
    for (const auto& [format, name] : { std::pair<const char*, const char*> { "LV2", "Caf\xc3\xa9" },
                                        { "LV2", "\xc3\x83 alone" },
                                        { "VST3", "\xc3\x83\xc2\xbc" } })
    {
        // In the first LV2 name the last character is U+00E9, a lead byte with no continuation
        // after it; in the second, U+00C3 is followed by a space. Neither is valid UTF-8 when
        // taken as bytes. The VST3 name would decode to U+00FC, so it is the format that protects
        // it.
        juce::PluginDescription d;
        d.name = juce::String::fromUTF8 (name);
        d.pluginFormatName = format;
        d.fileOrIdentifier = "urn:x";
        EXPECT_EQ (PluginCacheReader::parse (PluginCache::makeDescriptionText (d))->name, d.name) << name;
    }
}
