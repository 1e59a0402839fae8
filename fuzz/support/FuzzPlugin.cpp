#include "FuzzPlugin.h"

#include "engine/ControlDefinition.h"
#include "platform/CrashHandler.h"
#include "platform/UserConfigFolder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzzing
{
namespace
{
constexpr int callsBetweenLogTrims = 4096;

juce::File& temporaryHome()
{
    // Never destroyed: the process's end removes the folder (below) and needs nothing else.
    static auto* home = [] {
        auto* folder = new juce::File (getScratchFolder().getNonexistentChildFile ("pelvanore-fuzz-", "", false));
        folder->createDirectory();
        setenv ("HOME", folder->getFullPathName().toRawUTF8(), 1);

        // The plug-in's crash handler would end the process with SIGKILL before libFuzzer and the
        // sanitizers could report and keep the input.
        setenv (crashHandlerSwitchVariable, "1", 1);
        setenv ("XDG_CONFIG_HOME", folder->getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        std::atexit ([] { temporaryHome().deleteRecursively(); });
        return folder;
    }();

    return *home;
}
} // namespace

namespace
{
// Both live until the process ends, and are never taken apart: libFuzzer ends a run with exit(),
// by which JUCE's own statics (those its shutdown needs among them) may be gone already.
juce::ScopedJuceInitialiser_GUI* juceInitialiser = nullptr;
MCPlugin* plugin = nullptr;
} // namespace

void initialiseJuce()
{
    if (juceInitialiser == nullptr)
    {
        temporaryHome();
        juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    }
}

juce::File getScratchFolder()
{
    // JUCE syncs every file it writes to the disk: in memory that costs nothing, on a busy disk
    // it takes most of a run.
    const juce::File memory ("/dev/shm");
    return memory.isDirectory() && memory.hasWriteAccess() ? memory
                                                           : juce::File::getSpecialLocation (juce::File::tempDirectory);
}

MCPlugin& getPlugin()
{
    if (plugin == nullptr)
    {
        initialiseJuce();
        plugin = MCPlugin::create (juce::AudioProcessor::wrapperType_Undefined).release();

        // The start-up's first two ticks: the module lists, then the rack from the settings.
        plugin->timerCallback();
        plugin->timerCallback();
        plugin->stopTimer();
    }

    return *plugin;
}

juce::File getMakerFolder()
{
    temporaryHome();
    return ::getMakerFolder();
}

void keepLogShort()
{
    static int calls = 0;

    if (++calls % callsBetweenLogTrims == 0)
        getPlugin().getController()->getLogFile().replaceWithText ({});
}

juce::MemoryBlock getState()
{
    juce::MemoryBlock state;
    getPlugin().getStateInformation (state);
    return state;
}

bool controlsAreFinite()
{
    auto& controller = *getPlugin().getController();

    for (int id = 0; id < Controls::numControls; ++id)
        if (! std::isfinite (controller.getNormalisedControlValue (id)))
            return false;

    return true;
}

void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
} // namespace fuzzing
