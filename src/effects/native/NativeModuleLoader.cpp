/*
 * Turns a module file into an effect in stages, any of which can end in null with a message: open
 * the library, judge its exports, build the effect of the matching kind, then have it load its
 * module's information. The library handle is held through all of them, so its table and fault
 * signal stay readable even after the module object has been handed to the effect.
 */
#include "effects/native/NativeModuleLoader.h"

#include "effects/native/LoadedNativeModule.h"
#include "effects/native/ScriptedEQXEffect.h"
#include "effects/native/ScriptedNHXEffect.h"

#include <csignal>

juce::String describeFaultSignal (int signal)
{
    switch (signal)
    {
        case SIGSEGV:
            return "a memory access fault";
        case SIGBUS:
            return "a bus error";
        case SIGFPE:
            return "an arithmetic fault";
        case SIGILL:
            return "an illegal instruction";
        default:
            return "a fault";
    }
}

juce::String refusalOfNativeModuleKind (NativeModuleKind kind, const juce::String& fileName)
{
    switch (kind)
    {
        case NativeModuleKind::refusedWithoutPrepare:
            return fileName + " is no effect module: it exports no \"Prepare\"";

        case NativeModuleKind::refusedWithoutKind:
            return fileName
                   + " is no effect module: it exports neither \"ProcessFrame\" with \"ProcessEq\" nor a "
                     "voice entry (\"ProcessVoice\", \"ProcessTransient\", \"ProcessResynth\")";

        // An empty string tells the loader to go on, and a value outside the enum gets one too.
        case NativeModuleKind::voice:
        case NativeModuleKind::equaliser:
        default:
            return {};
    }
}

ScriptedEffectPtr loadNativeEffectModule (uint8_t instrumentMode, const juce::File& file, juce::String& errorMessage)
{
    auto library = NativeModuleLibrary::open (file, errorMessage);

    if (library == nullptr)
        return nullptr;

    const auto& table = library->getTable();
    const auto name = file.getFileName();

    // The rule sees only which entries are present: Prepare, ProcessFrame and ProcessSample
    // together give voice, and adding ProcessEq to them gives equaliser.
    const auto kind = decideNativeModuleKind ([&table] (NativeEntry entry) { return table.has (entry); });

    if (const auto refusal = refusalOfNativeModuleKind (kind, name); refusal.isNotEmpty())
    {
        errorMessage = refusal;
        return nullptr;
    }

    // Refused kinds have already returned, so whatever is not voice here is an equaliser.
    const bool voice = kind == NativeModuleKind::voice;
    // The handle is copied, not moved, because the failure message below still asks it for the
    // fault signal.
    auto module = std::make_unique<LoadedNativeModule> (library);
    const auto effectName = file.getFileNameWithoutExtension();
    const auto path = file.getFullPathName();
    // The casts give both branches one type, as two different derived pointers have no common type
    // for the conditional.
    ScriptedEffectPtr effect (
        voice ? (ScriptedEffect*) new ScriptedNHXEffect (effectName, instrumentMode, path, std::move (module))
              : (ScriptedEffect*) new ScriptedEQXEffect (effectName, instrumentMode, path, std::move (module)));

    if (! effect->loadModuleInfo())
    {
        errorMessage = name + " crashed while loading (" + describeFaultSignal (library->getFaultSignal())
                       + ") and stays unloaded until the program restarts";
        return nullptr;
    }

    return effect;
}
