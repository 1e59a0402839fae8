/*
 * Holds the registered makers in row-sorted tables and serves two requests from them: a module for
 * a description, and the catalogue entries of one rebuild step. A module request falls through
 * built-in names, then formats, then hosted plug-ins, and the first stage that claims the
 * description settles the result, even when that result is null. A rebuild step makes its built-in
 * modules briefly to describe them, then hands the whole target to the sources. Registration has
 * to come before both, since each reads the tables as they stand.
 */
#include "rack/ModuleRegistry.h"

#include "platform/FaultOrigin.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/PluginScreening.h"

#include <algorithm>

namespace
{
bool matches (const ModuleRegistry::BuiltIn& module, const juce::String& identifier)
{
    for (const auto& name : module.names)
        if (module.match == ModuleRegistry::NameMatch::exact ? identifier == name : identifier.equalsIgnoreCase (name))
            return true;

    return false;
}
} // namespace

//==============================================================================
void ModuleRegistry::addBuiltIn (BuiltIn module)
{
    // The upper bound puts an equal row after those already there, so modules sharing a row are
    // tried in the order they were registered. Adding row 27 to rows 27 and 28 places it between
    // them.
    const auto place = std::upper_bound (builtIns.begin(), builtIns.end(), module.factoryRow,
                                         [] (int row, const BuiltIn& other) { return row < other.factoryRow; });
    builtIns.insert (place, std::move (module));
}

void ModuleRegistry::addFormat (int row, juce::StringArray formatNames, FormatMaker make)
{
    const auto place = std::upper_bound (formats.begin(), formats.end(), row,
                                         [] (int r, const Format& other) { return r < other.row; });
    formats.insert (place, { row, std::move (formatNames), std::move (make) });
}

void ModuleRegistry::addSource (CatalogueStep step, Source source)
{
    sources.emplace_back (step, std::move (source));
}

// A second call replaces both functions; leaving out the locator then removes the earlier one.
void ModuleRegistry::setHostedMaker (HostedMaker make, HostedLocator locate)
{
    hostedMaker = std::move (make);
    hostedLocator = std::move (locate);
}

//==============================================================================
VSTHostProcessor::Ptr ModuleRegistry::create (const juce::PluginDescription& description, const ModuleContext& context,
                                              bool restoringState, juce::String& errorMessage) const
{
    // Only the identifier is compared here, not the format name, so a built-in name wins over a
    // format or plug-in of the same identifier. The maker's answer is final, null included.
    for (const auto& module : builtIns)
        if (matches (module, description.fileOrIdentifier))
            return module.make (context);

    // Going on would lose the caller's text, because createHosted() clears it.
    if (errorMessage.isNotEmpty())
        return nullptr;

    for (const auto& format : formats)
    {
        if (! format.formatNames.contains (description.pluginFormatName))
            continue;

        // This tests the optional, not the pointer in it. A native "NHX" description without a
        // full path yields an optional holding null, which ends the search with that format's
        // message; only nullopt lets the next format try.
        if (auto made = format.make (description, context, restoringState, errorMessage))
            return *made;
    }

    return createHosted (description, context, errorMessage);
}

VSTHostProcessor::Ptr ModuleRegistry::createHosted (const juce::PluginDescription& description,
                                                    const ModuleContext& context, juce::String& errorMessage) const
{
    // A format that declined may have left a text behind, and any text found after the instance is
    // requested counts as failure.
    errorMessage.clear();

    // A cache entry or a patch may name one of the program's own plug-ins: its code would share
    // the process with this copy's.
    if (const auto edition = PluginScreening::findOwnEdition (description);
        edition.isNotEmpty() && PluginCache::isHostedFormat (description.pluginFormatName))
    {
        errorMessage = PluginScreening::describeOwnPlugin (edition);
        return nullptr;
    }

    juce::AudioPluginFormat* format = nullptr;
    bool hasLv2Format = false;

    if (context.pluginFormats != nullptr)
    {
        for (auto* candidate : context.pluginFormats->getFormats())
        {
            // Noted before the match test, so that an LV2 format which is present but does not
            // know this file still prevents a second one from being added below. Stopping early at
            // a match does no harm, since the flag matters only when no format was found.
            hasLv2Format = hasLv2Format || candidate->getName() == PluginCache::lv2FormatName;

            if (candidate->getName() == description.pluginFormatName
                && candidate->fileMightContainThisPluginType (description.fileOrIdentifier))
            {
                format = candidate;
                break;
            }
        }
    }

    // The LV2 format reads every bundle of the system's and the user's LV2 folders when it is
    // made (in this process, where a damaged bundle would take the host down): it is made only
    // when a patch first asks for an LV2 plug-in.
    if (format == nullptr && context.pluginFormats != nullptr
        && description.pluginFormatName == PluginCache::lv2FormatName && ! hasLv2Format)
    {
        // The manager takes ownership in addFormat() and keeps the format even if it does not
        // recognise this file, so later requests meet it in the loop above.
        auto* lv2 = new juce::LV2PluginFormat();
        context.pluginFormats->addFormat (lv2);

        if (lv2->fileMightContainThisPluginType (description.fileOrIdentifier))
            format = lv2;
    }

    if (format == nullptr)
    {
        errorMessage = describeMissing (description);
        return nullptr;
    }

    // Checked before an instance is requested, so that no plug-in is loaded that could not be
    // wrapped.
    if (! hostedMaker)
    {
        errorMessage = "Could not create plugin instance";
        return nullptr;
    }

    // Has to run before the instance is requested, as it may teach the format where the plug-in
    // is. A text from it is no failure by itself; it is only added in brackets to the format's own
    // error.
    const auto locating = hostedLocator ? hostedLocator (*format, description, context) : juce::String();

    // Before the host has prepared the engine there is no rate yet: the plug-in is made at the
    // fallback rate and prepared at the engine's own once the host prepares it.
    const int rate = context.sampleRate > 0 ? context.sampleRate : ModuleContext::fallbackSampleRate;
    const int block = context.blockSize > 0 ? context.blockSize : ModuleContext::fallbackBlockSize;
    auto instance = format->createInstanceFromDescription (description, (double) rate, block, errorMessage);

    // A hosted plug-in's code, and the libraries it brought, are the program's to call.
    FaultOrigin::noteOwnLoads();

    // A text means failure even if an instance came with it; that instance is then destroyed on
    // return.
    if (errorMessage.isNotEmpty())
    {
        if (locating.isNotEmpty())
            errorMessage << " (" << locating << ")";

        return nullptr;
    }

    if (instance == nullptr)
    {
        errorMessage = "Could not create plugin instance";
        return nullptr;
    }

    return hostedMaker (std::move (instance), description, context);
}

//==============================================================================
ModuleCatalogue::List ModuleRegistry::listOfStep (CatalogueStep step)
{
    switch (step)
    {
        case CatalogueStep::midiMachines:
        case CatalogueStep::midiMachineScripts:
            return ModuleCatalogue::List::midiMachines;
        case CatalogueStep::nativeModules:
        case CatalogueStep::effects:
            return ModuleCatalogue::List::effects;
        case CatalogueStep::cabinets:
        case CatalogueStep::cabinetFiles:
            return ModuleCatalogue::List::cabinets;
        case CatalogueStep::reverb:
        case CatalogueStep::reverbFiles:
            return ModuleCatalogue::List::reverbs;
        case CatalogueStep::tools:
            return ModuleCatalogue::List::tools;
        // These share one answer because it binds built-in modules only: sources receive the whole
        // target and choose their lists themselves.
        case CatalogueStep::instruments:
        case CatalogueStep::sfzBanks:
        case CatalogueStep::hostedPlugins:
        default:
            return ModuleCatalogue::List::instruments;
    }
}

void ModuleRegistry::runCatalogueStep (CatalogueStep step, ModuleCatalogue::Target& target,
                                       const ModuleContext& context) const
{
    std::vector<const BuiltIn*> listed;

    // A module without a step compares unequal to every step, so one made by name only is left out
    // here.
    for (const auto& module : builtIns)
        if (module.step == step)
            listed.push_back (&module);

    // Position decides the listing, not factory row: the sustainer (row 28, position 1) comes
    // before the EQ (row 27, position 2). Equal positions keep their row order because the sort is
    // stable.
    std::stable_sort (listed.begin(), listed.end(),
                      [] (const BuiltIn* a, const BuiltIn* b) { return a->position < b->position; });

    auto& list = target.getList (listOfStep (step));

    for (const auto* module : listed)
    {
        // A maker that returns null simply leaves its module out of the list.
        if (auto made = module->make (context))
        {
            juce::PluginDescription description;
            made->fillPluginDescription (description);
            list.addType (description);
        }
    }

    for (const auto& [sourceStep, source] : sources)
        if (sourceStep == step)
            source (target, context);
}

juce::String ModuleRegistry::describeMissing (const juce::PluginDescription& description)
{
    if (description.pluginFormatName.isEmpty())
        return "there is no module called \"" + description.fileOrIdentifier + "\"";

    return "there is no " + description.pluginFormatName + " module \"" + description.fileOrIdentifier + "\"";
}
