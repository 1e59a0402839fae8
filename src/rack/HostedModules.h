#pragma once

// The hosted plug-ins (VST3, LV2) as the module registry knows them: the factory's last stage wraps
// every instance the plug-in formats make in an ExternalProcessor, and the catalogue's hosted step
// reads the plug-in scanner's cache files, sorts them by name (JUCE's natural order, equal names
// kept in order) and distributes them by category: "MidiMachine" to the MIDI machines, "Cabinet"
// to the cabinets, "Reverb" to the reverbs, any other to the instruments or the effects by the
// instrument flag. Before an instance is made, a format that does not know the plug-in yet is
// handed the bundle the cache names for it (an LV2 plug-in added with "Scan one file", wherever its
// bundle lies), or else searches the scanner's folders (an LV2 plug-in in one of the user's folders
// or in LV2_PATH).
//
// Message thread.

class ModuleRegistry;

/** Registers the hosted maker and the catalogue's hosted-plug-in source. */
void registerHostedModules (ModuleRegistry& registry);
