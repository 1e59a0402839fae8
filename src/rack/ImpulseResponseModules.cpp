/*
 * Adds cabinets and reverbs to the catalogue and makes them for the rack, with the plug-in
 * description as the link between the two. The listing functions construct a module with rate and
 * block 0, let it fill in its description and drop it; the makers later receive such a description
 * and build the working module with the context's rate and block. The identifier in it is either a
 * full path or digits with an underscore. The registry reaches all of this through the functions
 * registered here, while the last two functions turn a cabinet id into a description and back.
 */
#include "rack/ImpulseResponseModules.h"

#include "effects/convolution/ConvolverEffect.h"
#include "effects/convolution/ReverbEffect.h"
#include "rack/ImpulseIdentifier.h"
#include "rack/ModuleRegistry.h"
#include "rack/settings/SettingsKeys.h"

namespace
{
// The factory tries the formats in this order (the script machines' format is the first).
constexpr int cabinetFormatRow = 4;
constexpr int reverbFormatRow = 5;
constexpr int builtInFormatRow = 6;

// The kinds a "Built-in" identifier names.
constexpr int reverbKind = 100;

// A folder lists at most this many responses.
constexpr int maxResponsesPerFolder = 1000;

/** A file named by a description: only a full path names one. */
juce::File fileOf (const juce::String& identifier)
{
    // A relative name gives the empty file, since juce::File expects a full path and asserts on
    // anything else in debug builds.
    return juce::File::isAbsolutePath (identifier) ? juce::File (identifier) : juce::File();
}

void listBuiltInCabinets (ModuleCatalogue::Target& target, const ModuleContext&)
{
    auto& list = target.getList (ModuleCatalogue::List::cabinets);

    for (const auto& cabinet : ConvolverEffect::builtInCabinets)
    {
        // The flag before the two zeros is true for listing and false in the makers below.
        // ReverbEffect's flag runs the other way round: false for listing, true when the maker
        // wants a response at once.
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

/** Lists the WAV files (sub-folders included) of the folder a setting names, each described by a
    module made without reading its file. Nothing for an unset or missing folder. */
template <typename ModuleType>
void listResponseFolder (const juce::String& settingKey, const juce::String& logText, ModuleList& list,
                         const ModuleContext& context)
{
    const auto path = context.getSetting (settingKey);

    // The tests run left to right, so a juce::File is built only from a path already known to be
    // absolute.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).isDirectory())
        return;

    const juce::File folder (path);
    context.writeLog (logText + folder.getFullPathName());

    int taken = 0;
    FolderWalk::Request request;
    request.wildcard = "*.wav";

    for (const auto& file : context.findFiles (folder, request))
    {
        // The count rises before the test, so file 1000 is still listed and file 1001 ends the
        // loop. The folder walk has finished by then, so this limit shortens the list and not the
        // search.
        if (++taken > maxResponsesPerFolder)
            break;

        ModuleType module (file);
        juce::PluginDescription description;
        module.fillPluginDescription (description);
        list.addType (description);
    }
}

/** A cabinet from a file, for its description only. */
struct ListedCabinet : public ConvolverEffect
{
    // Gives listResponseFolder() the constructor it calls, one that takes just a file.
    explicit ListedCabinet (const juce::File& file)
        : ConvolverEffect (cabinetKind, file, true, 0, 0)
    {
    }
};

/** A reverb from a file, for its description only. */
struct ListedReverb : public ReverbEffect
{
    explicit ListedReverb (const juce::File& file)
        : ReverbEffect (file, false, 0, 0)
    {
    }
};

void listCabinetFiles (ModuleCatalogue::Target& target, const ModuleContext& context)
{
    listResponseFolder<ListedCabinet> (SettingsKeys::cabinetFolder,
                                       "Loading Cabinets from: ", target.getList (ModuleCatalogue::List::cabinets),
                                       context);
}

void listReverbFiles (ModuleCatalogue::Target& target, const ModuleContext& context)
{
    listResponseFolder<ListedReverb> (
        SettingsKeys::reverbFolder, "Loading Reverbs from: ", target.getList (ModuleCatalogue::List::reverbs), context);
}

// Returns a cabinet whatever the identifier holds; one that is not a full path hands the cabinet
// the empty file.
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

    // The empty text passes this test too, so a description without an identifier gets the default
    // reverb, as "100_7" does. A name such as "hall.wav" goes on to fileOf(), which turns it into
    // the empty file.
    if (identifier.containsOnly ("0123456789_"))
        return VSTHostProcessor::Ptr (new ReverbEffect (true, context.sampleRate, context.blockSize));

    return VSTHostProcessor::Ptr (new ReverbEffect (fileOf (identifier), true, context.sampleRate, context.blockSize));
}

// Takes "1_42" as cabinet 42 and "100_7" as the reverb, while "100" alone parses with id 0 and
// gives no module.
std::optional<VSTHostProcessor::Ptr> makeBuiltInResponse (const juce::PluginDescription& description,
                                                          const ModuleContext& context, bool, juce::String&)
{
    const auto& identifier = description.fileOrIdentifier;

    const auto parsed = ImpulseIdentifier::parse (identifier);

    if (! parsed.has_value())
        return std::nullopt;

    const auto [kind, id] = *parsed;

    if (kind == ConvolverEffect::cabinetKind && id != 0)
        return VSTHostProcessor::Ptr (new ConvolverEffect (description.name, ConvolverEffect::cabinetKind, id, false,
                                                           context.sampleRate, context.blockSize));

    // The id has to be non-zero but is not passed on, so "100_7" and "100_8" make the same reverb.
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
    registry.addSource (Step::cabinetFiles, listCabinetFiles);
    registry.addSource (Step::reverbFiles, listReverbFiles);

    // These names are what a description's pluginFormatName has to hold; describeBuiltInCabinet()
    // writes "Built-in" by hand, so the two must change together.
    registry.addFormat (cabinetFormatRow, { "Cabinet" }, makeFileCabinet);
    registry.addFormat (reverbFormatRow, { "Reverb" }, makeReverb);
    registry.addFormat (builtInFormatRow, { "Built-in" }, makeBuiltInResponse);
}

// Writes the form that ImpulseIdentifier::parse() reads back: id 42 becomes "1_42". The id has to
// be above 0, since parse() refuses a "-" and the maker refuses 0.
juce::PluginDescription describeBuiltInCabinet (const juce::String& name, juce::int64 id)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = "Built-in";
    description.fileOrIdentifier = juce::String (ConvolverEffect::cabinetKind) + "_" + juce::String (id);
    return description;
}

std::optional<juce::int64> findCabinetId (const VSTHostProcessor& module)
{
    const auto* cabinet = dynamic_cast<const ConvolverEffect*> (&module);

    // The cast gives null for a module of another class, so that test has to come before the kind
    // and id are read.
    if (cabinet == nullptr || cabinet->getKind() != ConvolverEffect::cabinetKind || cabinet->getCabinetId() <= 0)
        return std::nullopt;

    return cabinet->getCabinetId();
}
