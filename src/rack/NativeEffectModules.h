#pragma once

// Native effect modules as the module registry knows them: the factory's "NHX" and "EQX" formats
// make an effect from a module file's path, the built-in "Duzu Razedava ZA" is made by its exact
// name and listed second among the built-in effects, and the catalogue lists the module files
// lying directly in the user's "Modules" folder (files ending in ".so") before the built-in
// effects, each described from its file without running its code. A file that is no module for
// this build is left out of the list, with its reason in the log. A module that faulted, or during
// whose load the program ended, is kept in the folder's failed list (FailedModules): the catalogue
// skips it and the factory refuses it, each with a line saying so, until the file changes.
//
// Message thread.

class ModuleRegistry;

/** The user folder native modules are read from, and the ending of their files. */
inline constexpr const char* nativeModulesFolderName = "Modules";
inline constexpr const char* nativeModuleExtension = ".so";

/** Registers the "NHX"/"EQX" formats, "Duzu Razedava ZA" and the catalogue's module source. */
void registerNativeEffects (ModuleRegistry& registry);
