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

ScriptedEffectPtr loadNativeEffectModule (uint8_t instrumentMode, const juce::File& file, juce::String& errorMessage)
{
    auto library = NativeModuleLibrary::open (file, errorMessage);

    if (library == nullptr)
        return nullptr;

    const auto& table = library->getTable();
    const auto name = file.getFileName();

    switch (decideNativeModuleKind ([&table] (NativeEntry entry) { return table.has (entry); }))
    {
        case NativeModuleKind::refusedWithoutPrepare:
            errorMessage = name + " is no effect module: it exports no \"Prepare\"";
            return nullptr;

        case NativeModuleKind::refusedWithoutKind:
            errorMessage = name
                           + " is no effect module: it exports neither \"ProcessFrame\" with \"ProcessEq\" nor a "
                             "voice entry (\"ProcessVoice\", \"ProcessTransient\", \"ProcessResynth\")";
            return nullptr;

        case NativeModuleKind::voice:
        case NativeModuleKind::equaliser:
            break;
    }

    const bool voice =
        decideNativeModuleKind ([&table] (NativeEntry entry) { return table.has (entry); }) == NativeModuleKind::voice;
    auto module = std::make_unique<LoadedNativeModule> (library);
    const auto effectName = file.getFileNameWithoutExtension();
    const auto path = file.getFullPathName();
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
