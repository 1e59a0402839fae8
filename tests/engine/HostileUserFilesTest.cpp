// Every reader of a file from a user's folders over what such a path may be instead of a file: a
// link to /dev/zero, a named pipe, a folder, a sparse file of gigabytes, a link loop. Each reader
// returns at once with its own message naming the reason (or, where it keeps no message, with
// nothing read), never opens the pipe, and its memory stays far below the huge file's size.

#include "engine/PatchLibrary.h"
#include "engine/UserSettings.h"
#include "instruments/sfz/SfzSample.h"
#include "instruments/sfz/SfzSound.h"
#include "instruments/voices/ScriptSoundBanks.h"
#include "midimachines/lua/ScriptLoader.h"
#include "rack/FailedModules.h"
#include "rack/ModuleList.h"
#include "rack/PluginCacheReader.h"
#include "support/HostileFiles.h"
#include "support/LuaScripts.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>

namespace
{
/** The largest this process has been, in bytes. */
juce::int64 peakMemoryBytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (juce::int64) usage.ru_maxrss * 1024;
}

/** Far below the huge file, far above what any reader needs. */
constexpr juce::int64 memoryHeadroomBytes = (juce::int64) 512 * 1024 * 1024;

/** What a reader tells of a refusal. */
enum class Says
{
    everyReason,
    /** All but a folder in its file's place, which it leaves where it is and does not read. */
    everyReasonButFolder,
    /** All but the huge file, which it reads in pieces and refuses in its own words (by its
        length, or by what its first bytes hold). */
    everyReasonButLength,
    /** Nothing: it keeps no messages, and reads nothing. */
    nothing
};

struct Reader
{
    const char* name;
    /** Where the hostile thing goes, inside the maker folder. */
    const char* path;
    /** Runs the reader on it (checking that nothing was read) and answers what it said. */
    std::function<juce::String (const juce::File& file)> read;
    Says says = Says::everyReason;
};

juce::String readSettings (const juce::File&)
{
    UserSettings settings ("Dunmerro");
    EXPECT_TRUE (settings.getProperties().getAllProperties().size() == 0);
    return settings.takeLogLines().joinIntoString ("\n");
}

juce::String readPatch (const juce::File& file)
{
    PatchLibrary library ([folder = file.getParentDirectory()] { return folder; }, "Rhodes");
    juce::String problem;
    EXPECT_EQ (library.read (file.getFileNameWithoutExtension(), problem), nullptr);
    return problem;
}

juce::String readCache (const juce::File& file)
{
    ModuleList list;
    PluginCacheReader::readFolder (file.getParentDirectory(), list);
    EXPECT_TRUE (list.getTypes().isEmpty());
    return {};
}

juce::String readFailedModules (const juce::File& file)
{
    const auto module = file.getSiblingFile ("Module.so");
    module.replaceWithText ("module");
    EXPECT_EQ (FailedModules (file).reasonFor (module), "");
    return {};
}

juce::String readScript (const juce::File& file)
{
    juce::String error;
    EXPECT_EQ (createLuaMidiProcessor (file, file.getParentDirectory(), error, fixtures::testLimits()), nullptr);
    return error;
}

juce::String readThroughLoadfile (const juce::File& file)
{
    fixtures::ScriptRig rig ("Print (select (2, loadfile ('" + file.getFullPathName().toStdString()
                             + "'))) "
                               "Print (pcall (dofile, '"
                             + file.getFullPathName().toStdString()
                             + "')) "
                               "package.path = '"
                             + file.getParentDirectory().getFullPathName().toStdString()
                             + "/?.lua' "
                               "Print (pcall (require, '"
                             + file.getFileNameWithoutExtension().toStdString() + "'))");
    EXPECT_TRUE (rig.loaded) << rig.error;
    return rig.console().joinIntoString ("\n");
}

juce::String readTabFx (const juce::File& file)
{
    ScriptSoundBanks banks;
    juce::String error;
    EXPECT_FALSE (banks.loadBank (1, file, error));
    return error;
}

juce::String readSfzBank (const juce::File& file)
{
    juce::ReferenceCountedObjectPtr<sfzero::Sound> sound (new sfzero::Sound (file));
    sound->parseDefinition();
    EXPECT_EQ (sound->getNumRegions(), 0);
    return sound->getErrors().joinIntoString ("\n");
}

juce::String readSfzSample (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    sfzero::Sample sample (file);
    const auto reason = sample.load (formats, 1 << 20);
    EXPECT_EQ (sample.getBuffer(), nullptr);
    return reason;
}

const Reader readers[] = {
    { "settings", "Dunmerro.settings", readSettings, Says::everyReasonButFolder },
    { "patch", "BassPatches/Hostile.opatch", readPatch },
    { "plug-in cache file", "PluginCache/VST3_Hostile.txt", readCache, Says::nothing },
    { "failed-module list", "Modules/.failed-modules.txt", readFailedModules, Says::nothing },
    { "script", "MIDIMachines/Hostile.lua", readScript },
    { "script's loadfile, dofile and require", "MIDIMachines/Included.lua", readThroughLoadfile },
    { ".tabfx bank", "SampleBanks/Hostile.tabfx", readTabFx, Says::everyReasonButLength },
    { "SFZ bank", "SampleBanks/Hostile.sfz", readSfzBank },
    { "SFZ sample", "SampleBanks/hostile.wav", readSfzSample, Says::everyReasonButLength },
};
} // namespace

TEST (HostileUserFiles, EveryReaderRefusesWhatIsNoRegularFileOrTooLongWithItsReason)
{
    for (const auto& reader : readers)
    {
        for (const auto& c : fixtures::hostileCases)
        {
            SCOPED_TRACE (std::string (reader.name) + ", " + c.label);
            fixtures::TemporaryHome home;
            const auto file = home.getMakerFolder().getChildFile (reader.path);
            ASSERT_TRUE (fixtures::makeHostile (file, c.kind));
            fixtures::OpenWatch watch (file);
            const auto before = peakMemoryBytes();

            const auto said = reader.read (file);

            EXPECT_LT (peakMemoryBytes() - before, memoryHeadroomBytes);

            if (c.kind == fixtures::HostileKind::namedPipe)
                EXPECT_EQ (watch.takeEvents(), 0) << "the named pipe was opened";

            if (reader.says == Says::nothing
                || (reader.says == Says::everyReasonButFolder && c.kind == fixtures::HostileKind::folder))
                continue;

            if (reader.says == Says::everyReasonButLength && c.kind == fixtures::HostileKind::hugeSparseFile)
            {
                EXPECT_TRUE (said.isNotEmpty());
                continue;
            }

            EXPECT_TRUE (said.contains (c.reason)) << said;
        }
    }
}
