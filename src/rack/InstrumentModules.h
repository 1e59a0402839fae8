#pragma once

// The built-in engine instruments as the module registry knows them: the names the factory makes
// them by and their places in the catalogue's instrument list.
//
// Message thread.

class ModuleRegistry;

/** Registers "MDA E-Piano" (also "mda ePiano") and "MDA Piano" (also "mda Piano"), listed first
    and second among the instruments. */
void registerInstruments (ModuleRegistry& registry);
