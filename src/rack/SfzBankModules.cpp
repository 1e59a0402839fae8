#include "rack/SfzBankModules.h"

#include "instruments/sfz/SFZSamplerSynth.h"
#include "rack/ModuleRegistry.h"
#include "rack/settings/SettingsKeys.h"

namespace
{
constexpr const char* banksFolderName = "SampleBanks";
constexpr int sfzFormatRow = 3; // after the MIDI machine scripts and the native modules
constexpr int maxBanksPerFolder = 1000;

/** A description's identifier as a file: a full path, or a path within the banks folder. */
juce::File bankFileOf (const juce::String& identifier, const ModuleContext& context)
{
    if (juce::File::isAbsolutePath (identifier))
        return juce::File (identifier);

    const auto folder = context.getUserFolder (banksFolderName);
    return folder == juce::File() ? juce::File() : folder.getChildFile (identifier);
}

std::optional<VSTHostProcessor::Ptr> makeSampler (const juce::PluginDescription& description,
                                                  const ModuleContext& context, bool, juce::String&)
{
    const auto file = bankFileOf (description.fileOrIdentifier, context);
    juce::ReferenceCountedObjectPtr<SFZSamplerSynth> sampler (new SFZSamplerSynth (file.getFullPathName()));

    if (context.audioFormats != nullptr)
        sampler->load (*context.audioFormats);
    else
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        sampler->load (formats);
    }

    // What went wrong loading the bank reaches the log (and the sampler's editor shows it).
    for (const auto& message : sampler->getErrors())
        context.writeLog ("SFZ bank " + file.getFullPathName() + ": " + message);

    return VSTHostProcessor::Ptr (sampler.get());
}

void listFolder (const juce::File& folder, ModuleList& list, const ModuleContext& context)
{
    context.writeLog ("Loading SFZ samplebanks from: " + folder.getFullPathName());

    int taken = 0;
    // Banks made elsewhere often end in ".SFZ": the extension is compared without case.
    FolderWalk::Request request;
    request.wildcard = "*.sfz";

    for (const auto& file : context.findFiles (folder, request))
    {
        if (++taken > maxBanksPerFolder)
            break;

        // One log line per bank, whatever its name holds.
        context.writeLog (
            "  - "
            + file.getFileNameWithoutExtension().replace ("\\", "\\\\").replace ("\n", "\\n").replace ("\r", "\\r"));

        juce::PluginDescription description;
        SFZSamplerSynth (file.getFullPathName()).fillPluginDescription (description);
        list.addType (description);
    }
}

void listBanks (ModuleCatalogue::Target& target, const ModuleContext& context)
{
    const auto banks = context.getUserFolder (banksFolderName);

    if (banks.getFullPathName().isEmpty() || ! banks.isDirectory())
        return;

    auto& list = target.getList (ModuleCatalogue::List::instruments);
    listFolder (banks, list, context);

    const auto further = context.getSetting (SettingsKeys::sfzFolder);

    if (further.isNotEmpty() && juce::File::isAbsolutePath (further) && juce::File (further).isDirectory())
        listFolder (juce::File (further), list, context);
}
} // namespace

void registerSfzBanks (ModuleRegistry& registry)
{
    registry.addFormat (sfzFormatRow, { SFZSamplerSynth::formatName }, makeSampler);
    registry.addSource (ModuleRegistry::CatalogueStep::sfzBanks, listBanks);
}
