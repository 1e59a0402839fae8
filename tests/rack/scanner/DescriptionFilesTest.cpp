// The description files a scan or a one-file add writes into the plug-in cache: every plug-in keeps
// a file of its own. The first plug-in of a name has the file its name always gave it; a second
// one of that name (another LV2 URI, another class of the same VST3 bundle) is written beside it
// under the name with "_2", instead of replacing it; the same plug-in written again keeps its
// file, and a scan's marker of that name is filled as before. The reader then lists each of them.

#include "rack/PluginCacheReader.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/SinglePluginFile.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
juce::PluginDescription describe (const juce::String& format, const juce::String& name, const juce::String& identifier,
                                  int id = 7)
{
    juce::PluginDescription description;
    description.name = description.descriptiveName = name;
    description.pluginFormatName = format;
    description.fileOrIdentifier = identifier;
    description.uniqueId = description.deprecatedUid = id;
    return description;
}

/** Each file of the folder that holds a description, with the identifier (and id) it names; the
    others with what they hold. */
std::map<juce::String, juce::String> filesOf (const juce::File& folder)
{
    std::map<juce::String, juce::String> files;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
    {
        const auto description = PluginCacheReader::parse (file.loadFileAsString());
        files[file.getFileName()] = description.has_value() ? description->fileOrIdentifier + " #"
                                                                  + juce::String::toHexString (description->uniqueId)
                                                            : "text: " + file.loadFileAsString();
    }

    return files;
}
} // namespace

TEST (DescriptionFiles, APluginOfANameAlreadyCachedIsWrittenBesideItAndTheSameOneInPlace)
{
    const auto overdrive = describe ("LV2", "MDA Overdrive", "http://drobilla.net/plugins/mda/Overdrive");
    const auto copy = describe ("LV2", "MDA Overdrive", "urn:example:overdrive-copy");
    const auto third = describe ("LV2", "MDA Overdrive", "urn:example:overdrive-third");
    const auto bundleFirst = describe ("VST3", "Twin", "/plugins/Twins.vst3", 1);
    const auto bundleSecond = describe ("VST3", "Twin", "/plugins/Twins.vst3", 2);

    struct Case
    {
        const char* what;
        std::map<juce::String, juce::String> before; // files and their text
        std::vector<juce::PluginDescription> written;
        std::map<juce::String, juce::String> after; // as filesOf() gives them
    };

    const Case cases[] = {
        { "two plug-ins of one name",
          {},
          { overdrive, copy },
          { { "LV2_MDAOverdrive.txt", "http://drobilla.net/plugins/mda/Overdrive #7" },
            { "LV2_MDAOverdrive_2.txt", "urn:example:overdrive-copy #7" } } },
        { "three, and the first and second again",
          {},
          { overdrive, copy, third, copy, overdrive },
          { { "LV2_MDAOverdrive.txt", "http://drobilla.net/plugins/mda/Overdrive #7" },
            { "LV2_MDAOverdrive_2.txt", "urn:example:overdrive-copy #7" },
            { "LV2_MDAOverdrive_3.txt", "urn:example:overdrive-third #7" } } },
        { "the same plug-in twice",
          {},
          { copy, copy },
          { { "LV2_MDAOverdrive.txt", "urn:example:overdrive-copy #7" } } },
        { "two classes of one VST3 bundle, one name",
          {},
          { bundleFirst, bundleSecond },
          { { "VST3_Twin.txt", "/plugins/Twins.vst3 #1" }, { "VST3_Twin_2.txt", "/plugins/Twins.vst3 #2" } } },
        { "an empty marker of the name is filled",
          { { "LV2_MDAOverdrive.txt", "" } },
          { copy },
          { { "LV2_MDAOverdrive.txt", "urn:example:overdrive-copy #7" } } },
        { "a marker's note is replaced",
          { { "LV2_MDAOverdrive.txt", "Verified: 2 plug-in(s) in urn:x" } },
          { copy },
          { { "LV2_MDAOverdrive.txt", "urn:example:overdrive-copy #7" } } },
        { "the second of a name, written after the first's scan",
          { { "LV2_MDAOverdrive.txt", PluginCache::makeDescriptionText (overdrive) } },
          { copy },
          { { "LV2_MDAOverdrive.txt", "http://drobilla.net/plugins/mda/Overdrive #7" },
            { "LV2_MDAOverdrive_2.txt", "urn:example:overdrive-copy #7" } } },
    };

    for (const auto& c : cases)
    {
        const auto folder = fixtures::makeTemporaryFolder ("pelvanore-descriptions-");

        for (const auto& [name, text] : c.before)
            folder.getChildFile (name).replaceWithText (text);

        for (const auto& description : c.written)
            EXPECT_EQ (SinglePluginFile::writeDescriptions ({ description }, folder), 1) << c.what;

        EXPECT_EQ (filesOf (folder), c.after) << c.what;

        ModuleList list;
        PluginCacheReader::readFolder (folder, list);
        EXPECT_EQ (list.getNumTypes(), (int) c.after.size()) << c.what;

        folder.deleteRecursively();
    }
}

TEST (DescriptionFiles, ANameWhoseNumberedFilesAreAllTakenWritesNothing)
{
    const auto folder = fixtures::makeTemporaryFolder ("pelvanore-descriptions-");

    for (int i = 0; i < PluginCache::maxFilesOfOneName; ++i)
        ASSERT_EQ (
            SinglePluginFile::writeDescriptions ({ describe ("LV2", "Same", "urn:same:" + juce::String (i)) }, folder),
            1);

    EXPECT_EQ (SinglePluginFile::writeDescriptions ({ describe ("LV2", "Same", "urn:same:last") }, folder), 0);
    EXPECT_EQ (PluginCache::findDescriptionFile (folder, describe ("LV2", "Same", "urn:same:last")), juce::File());
    EXPECT_EQ (PluginCache::findDescriptionFile (folder, describe ("LV2", "Same", "urn:same:3")),
               folder.getChildFile ("LV2_Same_4.txt"));

    folder.deleteRecursively();
}

TEST (DescriptionFiles, ARescanKeepsTheNamesFirstFileForThePluginTheCacheGaveItTo)
{
    // A cache written before plug-ins of one name were kept apart holds the one its scan met last
    // under the name's file: patches naming "MDA Overdrive (LV2)" load it. A rescan that meets the
    // other one first leaves it that file.
    const auto overdrive = describe ("LV2", "MDA Overdrive", "http://drobilla.net/plugins/mda/Overdrive");
    const auto copy = describe ("LV2", "MDA Overdrive", "urn:example:overdrive-copy");
    const auto other = describe ("LV2", "Other", "urn:example:other");

    struct Case
    {
        const char* what;
        std::vector<juce::PluginDescription> cached, scanned;
        std::map<juce::String, juce::String> after;
    };

    const Case cases[] = {
        { "the cached one met second",
          { copy, other },
          { overdrive, copy, other },
          { { "LV2_MDAOverdrive.txt", "urn:example:overdrive-copy #7" },
            { "LV2_MDAOverdrive_2.txt", "http://drobilla.net/plugins/mda/Overdrive #7" },
            { "LV2_Other.txt", "urn:example:other #7" } } },
        { "the cached one met first",
          { overdrive },
          { overdrive, copy },
          { { "LV2_MDAOverdrive.txt", "http://drobilla.net/plugins/mda/Overdrive #7" },
            { "LV2_MDAOverdrive_2.txt", "urn:example:overdrive-copy #7" } } },
        { "no cache",
          {},
          { copy, overdrive },
          { { "LV2_MDAOverdrive.txt", "urn:example:overdrive-copy #7" },
            { "LV2_MDAOverdrive_2.txt", "http://drobilla.net/plugins/mda/Overdrive #7" } } },
        { "the cached one gone",
          { copy },
          { overdrive },
          { { "LV2_MDAOverdrive.txt", "http://drobilla.net/plugins/mda/Overdrive #7" } } },
    };

    for (const auto& c : cases)
    {
        const auto home = fixtures::makeTemporaryFolder ("pelvanore-rescan-");
        const auto cache = home.getChildFile (PluginCache::folderName);
        const auto staging = PluginCache::getStagingFolder (cache);
        ASSERT_TRUE (cache.createDirectory().wasOk());
        ASSERT_TRUE (staging.createDirectory().wasOk());

        for (const auto& description : c.cached)
            PluginCache::writeTextFile (cache.getChildFile (PluginCache::getDescriptionFileName (description)),
                                        PluginCache::makeDescriptionText (description));

        for (const auto& description : c.scanned)
            EXPECT_EQ (SinglePluginFile::writeDescriptions ({ description }, staging), 1) << c.what;

        ASSERT_TRUE (PluginCache::replaceWithStaging (cache, staging)) << c.what;
        EXPECT_EQ (filesOf (cache), c.after) << c.what;
        EXPECT_FALSE (staging.exists()) << c.what;

        home.deleteRecursively();
    }
}
