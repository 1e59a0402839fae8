#include "rack/NativeEffectModules.h"

#include "effects/native/DeepEQEffect.h"
#include "effects/native/DeepSustainerEffect.h"
#include "effects/native/NativeModuleDescription.h"
#include "effects/native/NativeModuleLibrary.h"
#include "effects/native/NativeModuleLoader.h"
#include "rack/FailedModules.h"
#include "rack/ModuleRegistry.h"

namespace
{
constexpr int nativeFormatRow = 2;      // after the script machines' format
constexpr int deepEQFactoryRow = 27;    // the built-in names' row
constexpr int deepEQPosition = 2;       // second of the built-in effects
constexpr int sustainerFactoryRow = 28; // the row after "Duzu Razedava ZA"
constexpr int sustainerPosition = 1;    // first of the built-in effects

uint8_t instrumentModeOf (const ModuleContext& context)
{
    return ScriptedEffect::instrumentModeOf (context.edition);
}

/** Loads a module file, with the load recorded in the failed list while it runs: a module that
    takes the program down is known as failed at the next start. */
ScriptedEffectPtr loadRecorded (const juce::File& file, const ModuleContext& context, FailedModules& failed,
                                juce::String& errorMessage)
{
    failed.beginLoad (file);
    auto effect = loadNativeEffectModule (instrumentModeOf (context), file, errorMessage);
    failed.endLoad (file, NativeModuleLibrary::isQuarantined (file) ? errorMessage : juce::String());
    return effect;
}

/** Every call into a module of the folder is recorded where the next start finds it: a "Prepare"
    in the failed list while it runs (it runs off the render thread), and any call, the render
    thread's too, through the crash record its library carries. A module that ends the program in
    one is skipped at the next start, also when a patch names it. */
void recordCallsInto (const juce::File& modulesFolder)
{
    NativeModuleLibrary::setCallWatcher (
        [listFile = FailedModules::listFileIn (modulesFolder)] (const juce::File& module, bool starting) {
            FailedModules list (listFile);

            if (starting)
                list.beginLoad (module);
            else
                list.endLoad (module, NativeModuleLibrary::isQuarantined (module) ? "its code faulted" : "");
        });

    if (modulesFolder.isDirectory())
        NativeModuleLibrary::setCrashRecord (
            { FailedModules::openCrashRecord (modulesFolder), FailedModules::crashLineFor });
}

FailedModules failedListOf (const ModuleContext& context)
{
    return FailedModules (FailedModules::listFileIn (context.getUserFolder (nativeModulesFolderName)));
}

std::optional<VSTHostProcessor::Ptr> makeNativeEffect (const juce::PluginDescription& description,
                                                       const ModuleContext& context, bool, juce::String& errorMessage)
{
    if (description.fileOrIdentifier.isEmpty())
        return VSTHostProcessor::Ptr();

    auto failed = failedListOf (context);
    recordCallsInto (context.getUserFolder (nativeModulesFolderName));

    // Only a full path reaches the loader: a bare name would be looked for along the system's
    // library path.
    if (! juce::File::isAbsolutePath (description.fileOrIdentifier))
    {
        errorMessage = "The module \"" + description.fileOrIdentifier + "\" is not named by its full path";
        return VSTHostProcessor::Ptr();
    }

    const juce::File file (description.fileOrIdentifier);

    if (const auto reason = failed.reasonFor (file); reason.isNotEmpty())
    {
        errorMessage = FailedModules::describeRefusal (file, reason);
        return VSTHostProcessor::Ptr();
    }

    return VSTHostProcessor::Ptr (loadRecorded (file, context, failed, errorMessage).get());
}

/** The module files directly in the folder (not in sub-folders), by name, each described from its
    file without running its code. Files that failed before are skipped, those that are no module
    for this build left out, each with a log line. */
void listNativeModules (ModuleCatalogue::Target& target, const ModuleContext& context)
{
    const auto folder = context.getUserFolder (nativeModulesFolderName);

    if (! folder.isDirectory())
        return;

    FolderWalk::Request request;
    request.depth = FolderWalk::Depth::thisFolder;
    const auto files = context.findFiles (folder, request);

    auto& list = target.getList (ModuleCatalogue::List::effects);
    auto failed = FailedModules (FailedModules::listFileIn (folder));
    recordCallsInto (folder);

    for (const auto& file : files)
    {
        if (! file.hasFileExtension (nativeModuleExtension))
            continue;

        // A module whose code faulted in this run is known as failed from now on.
        if (NativeModuleLibrary::isQuarantined (file) && failed.reasonFor (file).isEmpty())
            failed.markFailed (file, "its code faulted");

        if (const auto reason = failed.reasonFor (file); reason.isNotEmpty())
        {
            context.writeLog ("Module skipped: " + file.getFileName() + " failed before (" + reason + ")");
            target.refuse (file.getFileNameWithoutExtension(), FailedModules::describeRefusal (file, reason));
            continue;
        }

        juce::PluginDescription description;
        juce::String error;

        switch (describeNativeModuleFile (instrumentModeOf (context), file, description, error))
        {
            case NativeModuleDescribing::described:
                list.addType (description);
                break;

            case NativeModuleDescribing::refused:
                context.writeLog ("Module not listed: " + error);
                break;

            case NativeModuleDescribing::needsLoading:
                // Only loading tells what it is: loaded with the load recorded.
                if (const auto effect = loadRecorded (file, context, failed, error))
                {
                    effect->fillPluginDescription (description);
                    list.addType (description);
                }
                else
                {
                    context.writeLog ("Module not listed: " + error);
                }
                break;
        }
    }
}
} // namespace

void registerNativeEffects (ModuleRegistry& registry)
{
    using Step = ModuleRegistry::CatalogueStep;

    registry.addFormat (nativeFormatRow, { "NHX", "EQX" }, makeNativeEffect);

    registry.addBuiltIn ({ deepEQFactoryRow,
                           { DeepEQEffect::effectName },
                           ModuleRegistry::NameMatch::exact,
                           [] (const ModuleContext& context) {
                               return VSTHostProcessor::Ptr (new DeepEQEffect (instrumentModeOf (context)));
                           },
                           Step::effects,
                           deepEQPosition });

    registry.addBuiltIn ({ sustainerFactoryRow,
                           { DeepSustainerEffect::effectName },
                           ModuleRegistry::NameMatch::exact,
                           [] (const ModuleContext& context) {
                               return VSTHostProcessor::Ptr (new DeepSustainerEffect (instrumentModeOf (context)));
                           },
                           Step::effects,
                           sustainerPosition });

    registry.addSource (Step::nativeModules, listNativeModules);
}
