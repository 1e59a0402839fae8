#include "engine/PatchRestore.h"

#include "engine/ControlStore.h"
#include "engine/MidiLearn.h"
#include "engine/ProcessValues.h"
#include "engine/TarvexEngine.h"
#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "rack/ImpulseIdentifier.h"
#include "rack/ModuleCatalogue.h"
#include "rack/PatchKeys.h"
#include "rack/PatchSlots.h"
#include "rack/PatchTreeValues.h"
#include "rack/PluginDisplayName.h"
#include "rack/RackSlots.h"
#include "rack/TuningStore.h"
#include "rack/hosted/PluginCache.h"

PatchRestore::PatchRestore (juce::ValueTree& patchTreeToRestore, ControlStore& controlStore, MidiLearn& learn,
                            const ModuleCatalogue& moduleCatalogue, std::function<TarvexEngine*()> engineFinder,
                            LogFunction logFunction)
    : patchTree (patchTreeToRestore),
      controls (controlStore),
      midiLearn (learn),
      catalogue (moduleCatalogue),
      findEngine (std::move (engineFinder)),
      log (std::move (logFunction))
{
}

TarvexPlayer* PatchRestore::getPlayer() const
{
    auto* engine = findEngine();
    return engine != nullptr ? engine->getPlayer() : nullptr;
}

bool PatchRestore::restore (const juce::XmlElement& document, juce::String& errorText)
{
    if (! document.hasTagName (PatchKeys::documentTag))
    {
        errorText = "Not a patch: " + document.getTagName();
        return false;
    }

    // Changes still waiting belong to the patch that is being replaced.
    controls.applyPending();
    patchTree = juce::ValueTree::fromXml (document);

    const auto problems = restoreRack();

    midiLearn.rebuildFromTree();
    controls.applyStoredControls();
    setTuning (getTuning());

    errorText = problems.joinIntoString ("\n");
    return true;
}

juce::StringArray PatchRestore::restoreRack()
{
    juce::StringArray problems;

    // A module that cannot be made leaves its slot empty: what the slot held belongs to the patch
    // being replaced.
    const auto load = [this, &problems] (int slot, const PatchSlots::StoredModule& stored) {
        const auto error = loadModuleIntoSlot (slot, stored.name, stored.stateText);

        if (error.isEmpty())
            return true;

        loadModuleIntoSlot (slot, {}, {});
        problems.add ("Could not load " + stored.name + " into " + RackSlots::table[(size_t) slot].key + ": " + error);
        log ("Warning: " + problems[problems.size() - 1]);
        return false;
    };

    const auto moduleIn = [this] (int slot) { return getPlayer()->getRackSlot (slot).getInstance(); };

    // Older documents keep a transposition and a sustain as items of their own: they become the
    // first MIDI machines, and the stored machines move down behind them.
    int nextSlot = 0;

    if (const int semitones = readTreeInt (patchTree, PatchKeys::pitchShift, 0);
        semitones != 0 && load (nextSlot, { "Transposer", {} }))
    {
        if (auto transposer = moduleIn (nextSlot))
        {
            transposer->setParameter (0, (semitones / 12) * 0.25 + 0.5);
            transposer->setParameter (1, (semitones % 12) / 24.0 + 0.5);
        }

        writeTreeInt (patchTree, PatchKeys::pitchShift, 0);
        ++nextSlot;
    }

    if (const int percent = readTreeInt (patchTree, PatchKeys::sustain, 0);
        percent > 0 && load (nextSlot, { "Sustain", {} }))
    {
        if (auto sustain = moduleIn (nextSlot))
            sustain->setParameter (0, percent / 100.0);

        writeTreeInt (patchTree, PatchKeys::sustain, 0);
        ++nextSlot;
    }

    for (int machine = 0; nextSlot + machine < numMidiMachineSlots; ++machine)
        load (nextSlot + machine, PatchSlots::read (patchTree, RackSlots::table[(size_t) machine]));

    for (const auto slot : PatchSlots::restoringOrder)
        load (slotIndex (slot), PatchSlots::read (patchTree, RackSlots::table[(size_t) slotIndex (slot)]));

    return problems;
}

juce::String PatchRestore::loadModuleIntoSlot (int slot, const juce::String& name, const juce::String& stateText)
{
    auto* engine = findEngine();
    auto* player = getPlayer();

    if (player == nullptr || slot < 0 || slot >= numProcessedSlots)
        return "There is no rack slot " + juce::String (slot);

    auto& manager = player->getRackSlot (slot);

    if (name.isEmpty())
    {
        if (manager.hasInstance())
            manager.releaseInstance();

        return {};
    }

    const int bendRange = player->bendRange.load();
    const auto list = RackSlots::listOfSlot (slot);

    // A built-in impulse response is named with its kind and id: "Cabinet 1 (1_1801053456648607582)".
    if ((list == ModuleCatalogue::List::cabinets || list == ModuleCatalogue::List::reverbs) && name.endsWith (")"))
    {
        const auto inner = name.fromFirstOccurrenceOf ("(", false, false).dropLastCharacters (1);

        if (const auto parsed = ImpulseIdentifier::parse (inner))
        {
            const auto [kind, id] = *parsed;

            if (kind != 0 && id != 0)
            {
                juce::PluginDescription description;
                description.name = name.upToFirstOccurrenceOf (" (", false, false);
                description.pluginFormatName = "Built-in";
                description.fileOrIdentifier = juce::String (kind) + "_" + juce::String (id);
                return manager.loadModule (*engine, description, stateText, bendRange);
            }
        }
    }

    const auto description = findModuleDescription (slot, name);

    if (const auto refusal = refuseHostedImpulseResponse (list, name, description); refusal.isNotEmpty())
        return refusal;

    if (const auto refusal = findRefusal (slot, name); refusal.isNotEmpty())
        return refusal;

    return manager.loadModule (*engine, description, stateText, bendRange);
}

juce::String PatchRestore::refuseHostedImpulseResponse (ModuleCatalogue::List list, const juce::String& name,
                                                        const juce::PluginDescription& found) const
{
    const bool cabinets = list == ModuleCatalogue::List::cabinets;

    // Found in the slot's own list, or not a hosted plug-in of another list: the loader decides.
    if ((! cabinets && list != ModuleCatalogue::List::reverbs) || found.pluginFormatName.isNotEmpty())
        return {};

    for (const auto other : { ModuleCatalogue::List::instruments, ModuleCatalogue::List::effects })
        for (const auto& description : catalogue.getList (other).getTypes())
            if (pluginDisplayName (description) == name && PluginCache::isHostedFormat (description.pluginFormatName))
                return name + " is a hosted plug-in, and the " + (cabinets ? "cabinet" : "reverb") + " slot takes "
                       + (cabinets ? "cabinets" : "reverbs") + " only";

    return {};
}

juce::String PatchRestore::findRefusal (int slot, const juce::String& name) const
{
    const auto own = RackSlots::listOfSlot (slot);
    const auto listed = [this, &name] (ModuleCatalogue::List list) {
        for (const auto& description : catalogue.getList (list).getTypes())
            if (pluginDisplayName (description) == name)
                return true;

        return false;
    };

    if (listed (own))
        return {};

    // A module the catalogue left out (one that failed before) is refused with its reason.
    if (const auto refusal = catalogue.getRefusal (name); refusal.isNotEmpty())
        return refusal;

    // A module of another list (an effect named for the instrument slot, an instrument for a MIDI
    // machine's) would sit in the slot and play nothing. MIDI machines and tools are both MIDI
    // processors: a monitor serves either slot kind.
    const auto processesMidi = [] (ModuleCatalogue::List list) {
        return list == ModuleCatalogue::List::midiMachines || list == ModuleCatalogue::List::tools;
    };

    for (int i = 0; i < ModuleCatalogue::numLists; ++i)
        if (const auto list = (ModuleCatalogue::List) i;
            list != own && ! (processesMidi (list) && processesMidi (own)) && listed (list))
            return name + " is one of the " + ModuleCatalogue::nameOf (list) + ", not a module for this slot";

    return {};
}

juce::PluginDescription PatchRestore::findModuleDescription (int slot, const juce::String& name) const
{
    const auto& types = catalogue.getList (RackSlots::listOfSlot (slot)).getTypes();

    for (const auto& description : types)
        if (pluginDisplayName (description) == name)
            return description;

    // A hosted plug-in saved under its name with its identifier, beside another of its name, and
    // listed under its plain name since that one went.
    for (const auto& description : types)
        if (const auto withIdentifier = pluginNameWithIdentifier (description);
            withIdentifier.isNotEmpty() && withIdentifier == name)
            return description;

    // Patches saved before LV2 names were decoded hold them one character per UTF-8 byte.
    if (const auto decoded = PluginCache::decodeLv2Text (name); decoded != name)
        for (const auto& description : types)
            if (description.pluginFormatName == PluginCache::lv2FormatName
                && pluginDisplayName (description) == decoded)
                return description;

    // A user may name a built-in cabinet as it is called, without its kind and id.
    for (const auto& description : types)
        if (description.pluginFormatName == "Built-in" && description.name == name)
            return description;

    // The factory knows the built-in modules by name, listed or not.
    juce::PluginDescription description;
    description.fileOrIdentifier = name;
    return description;
}

Tuning PatchRestore::getTuning() const
{
    const bool bass = ProcessValues::bassEdition;
    const auto mask = TuningStore::readMask (patchTree, TuningStore::keyFor (bass));
    return TuningStore::tuningOf (mask, bass ? Tuning::bassPlayed() : Tuning::guitar());
}

void PatchRestore::setTuning (const Tuning& tuning)
{
    auto record = tuning;
    record.spare = 0;

    if (auto* player = getPlayer())
    {
        player->setTuning (record);
        player->createRecognitionProcessor (player->recognitionMode);
    }

    TuningStore::writeMask (patchTree, TuningStore::keyFor (ProcessValues::bassEdition), TuningStore::maskOf (record));
}
