#pragma once

// The built-in effects as the module registry knows them: the names the factory makes them by
// and their places in the catalogue's effect list.
//
// Message thread.

class ModuleRegistry;

/** Registers "Direct". */
void registerEffects (ModuleRegistry& registry);
