#pragma once

// The built-in engine instruments as the module registry knows them: the names the factory makes
// them by and their places in the catalogue's instrument list.
//
// Message thread.

class ModuleRegistry;

/** Registers "MDA E-Piano" (also "mda ePiano"), "MDA Piano" (also "mda Piano"), "JX10 AM Synth"
    (also "mda JX10") and "DX10 FM Synth" (also "mda DX10"), listed in that order first among the
    instruments. */
void registerInstruments (ModuleRegistry& registry);
