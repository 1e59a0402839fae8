#pragma once

// Native effect modules as the module registry knows them: the factory's "NHX" and "EQX" formats
// make an effect from a module file's path, the built-in "Duzu Razedava ZA" is made by its exact
// name and listed second among the built-in effects, and the catalogue lists the module files
// lying directly in the user's "Modules" folder (files ending in ".so") before the built-in
// effects. A file that yields no module is left out of the list, with its reason in the log.
//
// Message thread.

class ModuleRegistry;

/** The user folder native modules are read from, and the ending of their files. */
inline constexpr const char* nativeModulesFolderName = "Modules";
inline constexpr const char* nativeModuleExtension = ".so";

/** Registers the "NHX"/"EQX" formats, "Duzu Razedava ZA" and the catalogue's module source. */
void registerNativeEffects (ModuleRegistry& registry);
