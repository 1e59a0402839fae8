// Files written whole: a new file, a replaced one, parent folders made, a folder refused, nothing
// hidden left behind; and, for every writer of user and cache files, a write stopped half-way
// (in a child process with a file size limit: the kernel ends it, as a crash would, or the write
// is cut short) leaves the old file as it was.

#include "platform/WholeFile.h"
#include "engine/PatchLibrary.h"
#include "midimachines/lua/DefaultScripts.h"
#include "rack/FailedModules.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/PluginScreening.h"
#include "rack/settings/SettingsOptions.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** The hidden files a writer left in the folder. */
juce::Array<juce::File> partialFilesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, juce::String ("*") + WholeFile::partialExtension);
}

/** How a write in a child process whose files may grow to `limit` bytes only ended. */
enum class Ending
{
    killed,   // the kernel ended the child (SIGXFSZ) in the middle of the write, as a crash would
    returned, // the write was cut short and failed, and the child went on
    other
};

Ending writeWithLimit (const std::function<void()>& write, rlim_t limit)
{
    const pid_t child = fork();

    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_DFL);
        const rlimit small { limit, limit };
        setrlimit (RLIMIT_FSIZE, &small);
        write();
        _exit (0);
    }

    int status = 0;
    waitpid (child, &status, 0);

    if (WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ)
        return Ending::killed;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? Ending::returned : Ending::other;
}
} // namespace

TEST (WholeFile, WritesNewAndReplacesOldFilesMakingTheirFolders)
{
    const auto folder = fixtures::makeTemporaryFolder ("pelvanore-whole-file-");
    const auto file = folder.getChildFile ("a/b/list.txt");

    ASSERT_TRUE (WholeFile::writeText (file, "first"));
    EXPECT_EQ (file.loadFileAsString(), "first");
    ASSERT_TRUE (WholeFile::writeText (file, juce::String::fromUTF8 ("second, \xc3\xa9")));
    EXPECT_EQ (file.loadFileAsString(), juce::String::fromUTF8 ("second, \xc3\xa9"));
    EXPECT_EQ (file.getSize(), 10);

    const char bytes[] = { 'x', 0, 'y' };
    ASSERT_TRUE (WholeFile::write (file, bytes, sizeof (bytes)));
    EXPECT_EQ (file.getSize(), 3);
    ASSERT_TRUE (WholeFile::write (file, nullptr, 0));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);

    EXPECT_FALSE (WholeFile::writeText (folder.getChildFile ("a"), "a folder is no file"));
    EXPECT_EQ (WholeFile::replace (folder.getChildFile ("a"), "x", 1).getErrorMessage(), "it is no file");
    EXPECT_TRUE (folder.getChildFile ("a").isDirectory());
    EXPECT_FALSE (WholeFile::writeText (juce::File(), "nowhere"));
    EXPECT_TRUE (partialFilesIn (folder).isEmpty());
    folder.deleteRecursively();
}

TEST (WholeFile, EveryWriterKeepsTheOldFileWhenAWriteStopsHalfWay)
{
    const auto folder = fixtures::makeTemporaryFolder ("pelvanore-whole-file-");
    const juce::String longText = juce::String::repeatedString ("0123456789abcdef", 4096); // 64 KiB
    constexpr rlim_t limit = 4096;                                                         // bytes

    struct Case
    {
        const char* writer;
        juce::File file;
        std::function<void()> write;
    };

    PluginScreening::List screening;
    for (int i = 0; i < 2000; ++i)
        screening.push_back (
            { "VST3:" + juce::String (i), "/usr/lib/vst3/plug-in number " + juce::String (i) + ".vst3" });

    juce::StringPairArray settingsValues;
    settingsValues.set ("patch", longText);

    const auto modules = folder.getChildFile ("Modules");
    modules.createDirectory();
    const auto failedList = FailedModules::listFileIn (modules);

    const Case cases[] = {
        { "the whole-file writer", folder.getChildFile ("plain.txt"),
          [&] { WholeFile::writeText (folder.getChildFile ("plain.txt"), longText); } },
        { "the plug-in cache", folder.getChildFile ("Plugins64/VST3_Reverb.txt"),
          [&] { PluginCache::writeTextFile (folder.getChildFile ("Plugins64/VST3_Reverb.txt"), longText); } },
        { "the screening list", folder.getChildFile ("Plugins64/screening.txt"),
          [&] { PluginScreening::writeScreeningFile (folder.getChildFile ("Plugins64"), screening); } },
        { "the example machines", folder.getChildFile ("MIDIMachines/Dynamics.lua"),
          [&] {
              const auto text = longText.toStdString();
              DefaultScripts::writeScript (folder.getChildFile ("MIDIMachines"), "Dynamics", text.c_str(), true);
          } },
        { "the patches", folder.getChildFile ("BassPatches/Mine.opatch"),
          [&] {
              juce::XmlElement document ("patch");
              document.setAttribute ("text", longText);
              PatchLibrary::writePatchFile ("Mine", PatchLibrary::makeFileBytes (document),
                                            folder.getChildFile ("BassPatches"));
          } },
        { "the settings", folder.getChildFile ("Dunmerro.settings"),
          [&] { writeSettingsFile (folder.getChildFile ("Dunmerro.settings"), settingsValues); } },
        { "the failed modules' list", failedList,
          [&] { FailedModules (failedList).markFailed (modules.getChildFile ("module.so"), longText); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.writer);
        const juce::String old = juce::String ("what the user had before: ") + c.writer;
        ASSERT_TRUE (c.file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (c.file.replaceWithText (old));

        // No byte may be written: the child is ended at the write's first byte. Then a few kilobytes
        // may: the write is cut short half-way (the kernel ends the child, or the write fails).
        EXPECT_EQ (writeWithLimit (c.write, 0), Ending::killed);
        EXPECT_EQ (c.file.loadFileAsString(), old);
        EXPECT_NE (writeWithLimit (c.write, limit), Ending::other);
        EXPECT_EQ (c.file.loadFileAsString(), old);

        // Without the limit the same write replaces the file whole.
        c.write();
        EXPECT_NE (c.file.loadFileAsString(), old);
        EXPECT_GT (c.file.getSize(), (juce::int64) limit);
    }

    folder.deleteRecursively();
}
