#pragma once

// The built-in MIDI machines and tools as the module registry knows them: the names the factory
// makes them by and where the catalogue lists them (the MIDI machine list and the tool list).
//
// Message thread.

class ModuleRegistry;

/** Registers "Sustain", "Transposer", "Bassline", "Arpeggiator", "Bassline only" and the tools
    "MIDI Monitor", "Poly Tuner", "Chord Wheel", "Waveform", "Keyboard", "Oscilloscope" and
    "Frequency Response". */
void registerMidiMachines (ModuleRegistry& registry);
