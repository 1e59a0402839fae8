#pragma once

// The contents of the bass edition's preset patches, in the order they are written: for each one
// its name, its rack slots, its controls, the other items it carries and its description. Most
// module states are given as their stored text; the states of the synthesizers (a program of the
// synth's table) and of the script machine (the value of one of its knobs) are made from the
// modules themselves when the presets are written (PresetPatches), since a script machine's state
// names the script file of the user's MIDI machine folder.
//
// Read-only data built on first use; message thread.

#include <juce_core/juce_core.h>

#include <vector>

namespace PresetPatchTable
{
/** Where a slot's state comes from. */
enum class StateSource
{
    text,         // the given state text (the empty text for a module without state)
    nameOnly,     // a cabinet slot stores the module's name and no state
    synthProgram, // the synth's own state with the given program chosen
    scriptKnob    // the script machine's own state with the given knob set to the value
};

struct Slot
{
    const char* key; // the slot's key in the patch document ("midimachine1", "instrument", ...)
    const char* module;
    StateSource source = StateSource::text;
    const char* stateText = "";
    int program = 0;
    const char* knob = "";
    double knobValue = 0.0;
};

struct Item
{
    const char* key;
    juce::var value; // a float control's value as the float it is stored as, widened
};

struct Preset
{
    const char* name;
    std::vector<Slot> slots;
    std::vector<Item> controls;  // by key; the control table says which are ints
    std::vector<Item> others;    // tunings and other items, stored as they are
    std::vector<Item> midiLearn; // learned controllers by MIDI-learn key
    juce::String description;
};

/** The twelve presets in writing order. */
const std::vector<Preset>& presets();
} // namespace PresetPatchTable
