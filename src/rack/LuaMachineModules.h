#pragma once

// The user's Lua MIDI machines as the module registry knows them: the factory's "MidiMachine"
// format makes a machine from a script's path, and the catalogue lists the scripts lying directly
// in the user's "MIDIMachines" folder after the built-in MIDI machines.
//
// Message thread.

class ModuleRegistry;

/** Scripts are listed unless their name (without extension, ignoring case) is one of these. */
inline constexpr const char* unlistedScriptNames[] = { "Arpeggiator", "MIDI Monitor", "MIDI Delay Effect", "Microtonal",
                                                       "Transposer" };

/** Registers the "MidiMachine" format and the catalogue's script source. */
void registerLuaMachines (ModuleRegistry& registry);
