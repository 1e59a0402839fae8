#pragma once

// The program's module registry: every module family registers itself here once, on first use.
// A new family adds one registration function (in its own file of this folder) and one call in
// BuiltInModules.cpp.
//
// Message thread.

#include "rack/ModuleRegistry.h"

/** The registry with every family of this build registered. */
const ModuleRegistry& getModuleRegistry();
