#include "rack/ImpulseResponseModules.h"

#include "effects/convolution/ConvolverEffect.h"
#include "effects/convolution/ReverbEffect.h"
#include "rack/ModuleRegistry.h"

namespace
{
// The factory tries the formats in this order (the script machines' format is the first).
constexpr int cabinetFormatRow = 4;
constexpr int reverbFormatRow = 5;
constexpr int builtInFormatRow = 6;

// The kinds a "Built-in" identifier names.
constexpr int reverbKind = 100;

/** A file named by a description: only a full path names one. */
juce::File fileOf (const juce::String& identifier)
{
    return juce::File::isAbsolutePath (identifier) ? juce::File (identifier) : juce::File();
}

void listBuiltInCabinets (ModuleCatalogue::Target& target, const ModuleContext&)
{
    auto& list = target.getList (ModuleCatalogue::List::cabinets);

    for (const auto& cabinet : ConvolverEffect::builtInCabinets)
    {
        ConvolverEffect module (cabinet.name, ConvolverEffect::cabinetKind, cabinet.id, true, 0, 0);
        juce::PluginDescription description;
        module.fillPluginDescription (description);
        list.addType (description);
    }
}

void listBuiltInReverb (ModuleCatalogue::Target& target, const ModuleContext&)
{
    ReverbEffect module (false, 0, 0);
    juce::PluginDescription description;
    module.fillPluginDescription (description);
    target.getList (ModuleCatalogue::List::reverbs).addType (description);
}

std::optional<VSTHostProcessor::Ptr> makeFileCabinet (const juce::PluginDescription& description,
                                                      const ModuleContext& context, bool, juce::String&)
{
    return VSTHostProcessor::Ptr (new ConvolverEffect (ConvolverEffect::cabinetKind,
                                                       fileOf (description.fileOrIdentifier), false, context.sampleRate,
                                                       context.blockSize));
}

std::optional<VSTHostProcessor::Ptr> makeReverb (const juce::PluginDescription& description,
                                                 const ModuleContext& context, bool restoringState, juce::String&)
{
    const auto& identifier = description.fileOrIdentifier;

    // A state will choose the response: make nothing it would replace.
    if (restoringState)
        return VSTHostProcessor::Ptr (new ReverbEffect (false, context.sampleRate, context.blockSize));

    if (identifier.containsOnly ("0123456789_"))
        return VSTHostProcessor::Ptr (new ReverbEffect (true, context.sampleRate, context.blockSize));

    return VSTHostProcessor::Ptr (new ReverbEffect (fileOf (identifier), true, context.sampleRate, context.blockSize));
}

std::optional<VSTHostProcessor::Ptr> makeBuiltInResponse (const juce::PluginDescription& description,
                                                          const ModuleContext& context, bool, juce::String&)
{
    const auto& identifier = description.fileOrIdentifier;

    if (! identifier.containsOnly ("0123456789_"))
        return std::nullopt;

    const auto kindText = identifier.upToFirstOccurrenceOf ("_", false, false);
    const int kind =
        kindText.isNotEmpty() && juce::CharacterFunctions::isDigit (kindText[0]) ? kindText.getIntValue() : 0;
    const auto idText = identifier.fromFirstOccurrenceOf ("_", false, false);
    const int64_t id = idText.getLargeIntValue();

    if (kind == ConvolverEffect::cabinetKind && id != 0)
        return VSTHostProcessor::Ptr (new ConvolverEffect (description.name, ConvolverEffect::cabinetKind, id, false,
                                                           context.sampleRate, context.blockSize));

    if (kind == reverbKind && id != 0)
        return VSTHostProcessor::Ptr (new ReverbEffect (true, context.sampleRate, context.blockSize));

    return std::nullopt;
}
} // namespace

void registerImpulseResponses (ModuleRegistry& registry)
{
    using Step = ModuleRegistry::CatalogueStep;

    registry.addSource (Step::cabinets, listBuiltInCabinets);
    registry.addSource (Step::reverb, listBuiltInReverb);

    registry.addFormat (cabinetFormatRow, { "Cabinet" }, makeFileCabinet);
    registry.addFormat (reverbFormatRow, { "Reverb" }, makeReverb);
    registry.addFormat (builtInFormatRow, { "Built-in" }, makeBuiltInResponse);
}
