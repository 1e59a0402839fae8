#pragma once

// The rack's fourteen slots in a patch document: the writer that stores each slot's module (its
// display name and its state as base-64 text) under the slot's key in the slot's form, and the
// reader that answers what a document stores for a slot. The orders in which the slots are
// written and restored are part of the format: a new document lists its slot items in the
// writing order, and the controller loads the slots in the restoring order.
//
// A hosted plug-in updates only the "-64" entries of a pair slot: the "-32" entries keep what an
// earlier module of the slot left there, for the builds that read them.
//
// Message thread (the modules' states are read there).

#include "model/RackSlot.h"
#include "model/VSTHostProcessor.h"
#include "rack/RackSlots.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>

namespace PatchSlots
{
/** The order slots are written in: the MIDI machines, the audio chain, then the tool. */
inline constexpr std::array<RackSlot, numProcessedSlots> writingOrder {
    RackSlot::midiMachine1, RackSlot::midiMachine2, RackSlot::midiMachine3,
    RackSlot::midiMachine4, RackSlot::instrument,   RackSlot::instrumentEffect,
    RackSlot::stompEffect,  RackSlot::amp,          RackSlot::ampEffect,
    RackSlot::ampCabinet,   RackSlot::masterEffect, RackSlot::reverbCabinet,
    RackSlot::reverb,       RackSlot::tool
};

/** The order the controller loads the slots other than the MIDI machines in. */
inline constexpr std::array<RackSlot, 10> restoringOrder {
    RackSlot::instrument, RackSlot::instrumentEffect, RackSlot::stompEffect,   RackSlot::amp,    RackSlot::ampEffect,
    RackSlot::ampCabinet, RackSlot::masterEffect,     RackSlot::reverbCabinet, RackSlot::reverb, RackSlot::tool
};

/** What a document stores for one slot; empty texts for an empty slot or an absent item. */
struct StoredModule
{
    juce::String name;
    juce::String stateText;
};

/** The module of a slot (null for an empty slot). */
using ModuleOfSlot = std::function<VSTHostProcessor::Ptr (int slot)>;

/** Writes every slot's module into the tree in writingOrder. */
void write (juce::ValueTree& tree, const ModuleOfSlot& moduleOfSlot);

/** Writes one slot: its display name and state text (empty texts for no module) in its form. */
void writeSlot (juce::ValueTree& tree, const RackSlotInfo& info, VSTHostProcessor* module);

/** Writes a stored module's name and state text in the slot's form (a name-only slot keeps no
    state); a pair slot's "-32" entries only when writeBoth is set. */
void writeStored (juce::ValueTree& tree, const RackSlotInfo& info, const StoredModule& stored, bool writeBoth);

/** What the tree stores for the slot: a pair slot's "-64" entries, any other slot's key and
    key + "-state". */
StoredModule read (const juce::ValueTree& tree, const RackSlotInfo& info);

/** The name a module is stored under: its description's display name. */
juce::String displayNameOf (VSTHostProcessor& module);

/** The module's state as base-64 text; empty for a module whose state is empty. */
juce::String stateTextOf (VSTHostProcessor& module);
} // namespace PatchSlots
