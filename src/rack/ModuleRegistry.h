#pragma once

// The one place where module families make themselves known. A family registers
//  - its built-in modules: the names the module factory makes them by (in the factory's row
//    order, compared exactly or ignoring case), how to make one, and where the catalogue lists
//    it (a catalogue step and the module's position in it; modules made by name only are not
//    listed);
//  - the formats it makes modules from (a description's format name: scripts, sound files,
//    impulse responses), tried after the built-in names;
//  - the sources of catalogue entries it reads from elsewhere (the user's scripts and folders,
//    the plug-in scanner's cache).
// The module factory (create()) and the catalogue's rebuild read nothing else, so a family that
// is not built is simply absent.
//
// The program's registry is built once, on first use, by getModuleRegistry() (BuiltInModules.h).
// Message thread.

#include "model/VSTHostProcessor.h"
#include "rack/ModuleCatalogue.h"
#include "rack/ModuleContext.h"

#include <functional>
#include <optional>
#include <vector>

class ModuleRegistry
{
public:
    /** The steps of a catalogue rebuild, in the order they run. */
    enum class CatalogueStep
    {
        midiMachines,       // the built-in MIDI machines
        midiMachineScripts, // the user's MIDI machine scripts
        instruments,        // the built-in synthesizers
        nativeModules,      // the user's native effect modules
        effects,            // the built-in effects
        cabinets,           // the built-in cabinets
        reverb,             // the built-in reverb
        tools,              // the built-in tools
        hostedPlugins,      // the plug-in scanner's cache, by category
        sfzBanks,           // the user's SFZ sample banks
        cabinetFiles,       // the user's cabinet impulse responses
        reverbFiles         // the user's reverb impulse responses
    };

    enum class NameMatch
    {
        exact,
        anyCase
    };

    using Maker = std::function<VSTHostProcessor::Ptr (const ModuleContext&)>;

    /** The maker of a module that its default constructor makes. */
    template <typename Module>
    static Maker makerOf()
    {
        return [] (const ModuleContext&) { return VSTHostProcessor::Ptr (new Module()); };
    }

    /** Makes a module from a description of its format: nullopt when the description is not
        one this format makes (the factory then goes on), else the module or null with a text in
        errorMessage (or none). */
    using FormatMaker = std::function<std::optional<VSTHostProcessor::Ptr> (
        const juce::PluginDescription&, const ModuleContext&, bool restoringState, juce::String& errorMessage)>;

    /** Wraps a hosted plug-in instance, made from the catalogue's description, as a rack module. */
    using HostedMaker = std::function<VSTHostProcessor::Ptr (std::unique_ptr<juce::AudioPluginInstance>,
                                                             const juce::PluginDescription&, const ModuleContext&)>;

    /** Lets a hosted format find the described plug-in before it is asked for an instance (an LV2
        plug-in outside the standard folders is known to its format only once the format has
        searched the folder that holds it). Returns what it knows of why the plug-in may not be
        found (its bundle has gone), which an instance that cannot be made then reports too; empty
        otherwise. */
    using HostedLocator =
        std::function<juce::String (juce::AudioPluginFormat&, const juce::PluginDescription&, const ModuleContext&)>;

    /** Appends the entries one catalogue step reads from elsewhere. */
    using Source = std::function<void (ModuleCatalogue::Target&, const ModuleContext&)>;

    struct BuiltIn
    {
        int factoryRow = 0;      // the factory tries names in this order
        juce::StringArray names; // the names the factory makes the module by
        NameMatch match = NameMatch::exact;
        Maker make;
        std::optional<CatalogueStep> step; // where the catalogue lists it; none: not listed
        int position = 0;                  // its place within the step
    };

    void addBuiltIn (BuiltIn module);
    void addFormat (int row, juce::StringArray formatNames, FormatMaker make);
    void addSource (CatalogueStep step, Source source);
    void setHostedMaker (HostedMaker make, HostedLocator locate = {});

    //==============================================================================
    /** The module factory: the built-in names, then the formats, then the plug-in formats the
        engine hosts; the first match makes the module. Null when nothing could be made, with
        the reason in errorMessage when there is one (the maker's own, or that nothing makes a
        module of that name and format). errorMessage is expected empty on entry:
        when it is not, only a built-in name can still make a module. */
    VSTHostProcessor::Ptr create (const juce::PluginDescription& description, const ModuleContext& context,
                                  bool restoringState, juce::String& errorMessage) const;

    /** Runs one catalogue step: its built-in modules in position order (each made, described and
        destroyed), then its sources in registration order. */
    void runCatalogueStep (CatalogueStep step, ModuleCatalogue::Target& target, const ModuleContext& context) const;

    /** The list a built-in module of the step goes to. */
    static ModuleCatalogue::List listOfStep (CatalogueStep step);

    const std::vector<BuiltIn>& getBuiltIns() const noexcept { return builtIns; }

private:
    struct Format
    {
        int row;
        juce::StringArray formatNames;
        FormatMaker make;
    };

    VSTHostProcessor::Ptr createHosted (const juce::PluginDescription& description, const ModuleContext& context,
                                        juce::String& errorMessage) const;

    /** Why nothing makes the description: "there is no module called "X"", or, with a format,
        "there is no VST3 module "X"". */
    static juce::String describeMissing (const juce::PluginDescription& description);

    std::vector<BuiltIn> builtIns; // kept in factory row order
    std::vector<Format> formats;   // kept in row order
    std::vector<std::pair<CatalogueStep, Source>> sources;
    HostedMaker hostedMaker;
    HostedLocator hostedLocator;
};
