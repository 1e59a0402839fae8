/*
 * Fills the catalogue by running the registry's steps one after another, handing each a target
 * through which descriptions are added. One kind of target reaches the catalogue's own lists and
 * refusals; the other wraps a single list, so the MIDI machine list can also be filled without a
 * catalogue.
 */
#include "rack/ModuleCatalogue.h"

#include "rack/ModuleRegistry.h"

namespace
{
/** The catalogue's own lists as a step's target. */
class CatalogueTarget : public ModuleCatalogue::Target
{
public:
    explicit CatalogueTarget (ModuleCatalogue& c)
        : catalogue (c)
    {
    }
    ModuleList& getList (ModuleCatalogue::List list) override { return catalogue.getList (list); }
    void refuse (const juce::String& name, const juce::String& reason) override { catalogue.addRefusal (name, reason); }

private:
    ModuleCatalogue& catalogue;
};

/** One list as the MIDI machine steps' target. */
class MidiMachineTarget : public ModuleCatalogue::Target
{
public:
    explicit MidiMachineTarget (ModuleList& l)
        : list (l)
    {
    }

    // The assertion acts in debug builds only; in a release build an entry meant for another
    // category would land in this list.
    ModuleList& getList (ModuleCatalogue::List which) override
    {
        jassert (which == ModuleCatalogue::List::midiMachines);
        juce::ignoreUnused (which);
        return list;
    }

private:
    ModuleList& list;
};

using Step = ModuleRegistry::CatalogueStep;
} // namespace

void ModuleCatalogue::rebuildMidiMachineList (ModuleList& list, const ModuleRegistry& registry,
                                              const ModuleContext& context)
{
    MidiMachineTarget target (list);
    registry.runCatalogueStep (Step::midiMachines, target, context);
    registry.runCatalogueStep (Step::midiMachineScripts, target, context);
}

void ModuleCatalogue::rebuild (const ModuleRegistry& registry, const ModuleContext& context)
{
    for (auto& list : lists)
        list.clear();

    // Cleared together with the lists, or a module that is listed again would keep its old reason.
    refusals.clear();

    rebuildMidiMachineList (getList (List::midiMachines), registry, context);

    CatalogueTarget target (*this);

    // Built-in cabinets and the built-in reverb are added here, ahead of the entries from files
    // that join the same lists further down.
    for (auto step :
         { Step::instruments, Step::nativeModules, Step::effects, Step::cabinets, Step::reverb, Step::tools })
        registry.runCatalogueStep (step, target, context);

    // The log line comes before its step, so the log tells which step was running if it takes long
    // or does not return.
    context.writeLog ("Reading plugins List");
    registry.runCatalogueStep (Step::hostedPlugins, target, context);

    context.writeLog ("  - Sfz samplebanks");
    registry.runCatalogueStep (Step::sfzBanks, target, context);

    context.writeLog ("  - Cabinets");
    registry.runCatalogueStep (Step::cabinetFiles, target, context);

    context.writeLog ("  - Reverbs");
    registry.runCatalogueStep (Step::reverbFiles, target, context);
}

juce::String ModuleCatalogue::getRefusal (const juce::String& name) const
{
    // Looking up with find() adds no entry for an unknown name, which the map's [] would.
    const auto found = refusals.find (name);
    return found != refusals.end() ? found->second : juce::String();
}

void ModuleCatalogue::addRefusal (const juce::String& name, const juce::String& reason)
{
    // A second reason for the same name replaces the first.
    refusals[name] = reason;
}

const char* ModuleCatalogue::nameOf (List list) noexcept
{
    switch (list)
    {
        case List::instruments:
            return "instruments";
        case List::effects:
            return "effects";
        case List::cabinets:
            return "cabinets";
        case List::reverbs:
            return "reverbs";
        case List::midiMachines:
            return "MIDI machines";
        // Shares its branch with the default, so a value outside the enum still gets a name.
        case List::tools:
        default:
            return "tools";
    }
}
