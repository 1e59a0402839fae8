#include "rack/HostedModules.h"

#include "rack/ModuleRegistry.h"
#include "rack/PluginCacheReader.h"
#include "rack/PluginDisplayName.h"
#include "rack/hosted/ExternalProcessor.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/Lv2BundleLinks.h"
#include "rack/scanner/Lv2Bundles.h"
#include "rack/scanner/PluginScreening.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace
{
using List = ModuleCatalogue::List;

constexpr const char* midiMachineCategory = "MidiMachine";
constexpr const char* cabinetCategory = "Cabinet";
constexpr const char* reverbCategory = "Reverb";

List listOfHosted (const juce::PluginDescription& description)
{
    if (description.category == midiMachineCategory)
        return List::midiMachines;

    if (description.category == cabinetCategory)
        return List::cabinets;

    if (description.category == reverbCategory)
        return List::reverbs;

    return description.isInstrument ? List::instruments : List::effects;
}

void listHostedPlugins (ModuleCatalogue::Target& target, const ModuleContext& context)
{
    try
    {
        ModuleList cached;
        PluginCacheReader::readFolder (context.getUserFolder (PluginCache::folderName), cached);

        auto entries = cached.getTypes();
        std::stable_sort (entries.begin(), entries.end(),
                          [] (const juce::PluginDescription& a, const juce::PluginDescription& b) {
                              return a.name.compareNatural (b.name) < 0;
                          });

        // The first plug-in of a name is listed under it; a later one of the same name and
        // format under its name with its identifier.
        std::set<juce::String> listedNames;

        for (auto description : entries)
        {
            // The program's own plug-ins are never loaded: a patch naming one is told why.
            if (const auto edition = PluginScreening::findOwnEdition (description); edition.isNotEmpty())
            {
                target.refuse (pluginDisplayName (description), PluginScreening::describeOwnPlugin (edition));
                continue;
            }

            if (! listedNames.insert (pluginDisplayName (description)).second)
            {
                description.descriptiveName = pluginNameWithIdentifier (description);
                listedNames.insert (description.descriptiveName);
            }

            target.getList (listOfHosted (description)).addType (description);
        }
    }
    catch (const std::exception& error)
    {
        context.writeLog ("Error while building list of plugins!");
        context.writeLog (juce::String ("   ") + error.what());
    }
}

VSTHostProcessor::Ptr wrapInstance (std::unique_ptr<juce::AudioPluginInstance> instance,
                                    const juce::PluginDescription& listed, const ModuleContext&)
{
    // A plug-in listed under its name with its identifier is named so in the slot and in patches.
    const auto withIdentifier = pluginNameWithIdentifier (listed);
    return new ExternalProcessor (std::move (instance),
                                  listed.descriptiveName == withIdentifier ? withIdentifier : juce::String());
}

juce::String locatePlugin (juce::AudioPluginFormat& format, const juce::PluginDescription& description,
                           const ModuleContext& context)
{
    if (format.getName() != PluginCache::lv2FormatName || format.doesPluginStillExist (description))
        return {};

    // A plug-in added from its bundle alone: that bundle, wherever it lies.
    juce::String problem;

    const auto cache = context.getUserFolder (PluginCache::folderName);

    if (const auto bundle = PluginCache::findAddedBundle (cache, description.fileOrIdentifier); bundle != juce::File())
    {
        const auto added = "the LV2 bundle it was added from, " + bundle.getFullPathName() + ", ";

        if (! Lv2Bundles::isBundle (bundle))
            problem = added + "is gone";
        else if (! Lv2BundleLinks::makeKnown (format, bundle, { description.fileOrIdentifier },
                                              PluginCache::getLinksFolder (cache)))
            problem = added + "could not be linked for the LV2 library";
        else if (format.doesPluginStillExist (description))
            return {};
        else
            problem = added + "does not declare it";
    }

    // The user's folders only (no standard ones, which need no formats to be named): a format
    // manager of its own would load every LV2 bundle of the system once more. Of those, the LV2
    // format is given its own folders.
    juce::AudioPluginFormatManager noFormats;
    const auto searchPath = PluginScreening::foldersToSearch (
        format, PluginScreening::makeSearchPath (noFormats, PluginScreening::readUserFolders(), false));

    if (searchPath.getNumPaths() > 0)
        format.searchPathsForPlugins (searchPath, true, false);

    return problem;
}
} // namespace

void registerHostedModules (ModuleRegistry& registry)
{
    registry.setHostedMaker (wrapInstance, locatePlugin);
    registry.addSource (ModuleRegistry::CatalogueStep::hostedPlugins, listHostedPlugins);
}
