#include "rack/NativeEffectModules.h"

#include "effects/native/DeepEQEffect.h"
#include "effects/native/DeepSustainerEffect.h"
#include "effects/native/NativeModuleLoader.h"
#include "rack/ModuleRegistry.h"

namespace
{
constexpr int nativeFormatRow = 2;   // after the script machines' format
constexpr int deepEQFactoryRow = 27; // the built-in names' row
constexpr int deepEQPosition = 2;    // second of the built-in effects
constexpr int sustainerPosition = 1; // first of the built-in effects

uint8_t instrumentModeOf (const ModuleContext& context)
{
    return ScriptedEffect::instrumentModeOf (context.edition);
}

std::optional<VSTHostProcessor::Ptr> makeNativeEffect (const juce::PluginDescription& description,
                                                       const ModuleContext& context, bool, juce::String& errorMessage)
{
    if (description.fileOrIdentifier.isEmpty())
        return VSTHostProcessor::Ptr();

    context.getUserFolder (nativeModulesFolderName);

    // Only a full path reaches the loader: a bare name would be looked for along the system's
    // library path.
    if (! juce::File::isAbsolutePath (description.fileOrIdentifier))
    {
        errorMessage = "The module \"" + description.fileOrIdentifier + "\" is not named by its full path";
        return VSTHostProcessor::Ptr();
    }

    const juce::File file (description.fileOrIdentifier);
    return VSTHostProcessor::Ptr (loadNativeEffectModule (instrumentModeOf (context), file, errorMessage).get());
}

/** The module files directly in the folder (not in sub-folders), by name. */
void listNativeModules (ModuleCatalogue::Target& target, const ModuleContext& context)
{
    const auto folder = context.getUserFolder (nativeModulesFolderName);

    if (! folder.isDirectory())
        return;

    auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*");
    files.sort();

    auto& list = target.getList (ModuleCatalogue::List::effects);

    for (const auto& file : files)
    {
        if (! file.hasFileExtension (nativeModuleExtension))
            continue;

        juce::String error;
        const auto effect = loadNativeEffectModule (instrumentModeOf (context), file, error);

        if (effect == nullptr)
        {
            context.writeLog ("Module not listed: " + error);
            continue;
        }

        juce::PluginDescription description;
        effect->fillPluginDescription (description);
        list.addType (description);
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

    registry.addBuiltIn ({ deepEQFactoryRow,
                           { DeepSustainerEffect::effectName },
                           ModuleRegistry::NameMatch::exact,
                           [] (const ModuleContext& context) {
                               return VSTHostProcessor::Ptr (new DeepSustainerEffect (instrumentModeOf (context)));
                           },
                           Step::effects,
                           sustainerPosition });

    registry.addSource (Step::nativeModules, listNativeModules);
}
