#pragma once

// The cabinets and the reverb as the module registry knows them: the six built-in cabinets and
// the built-in reverb in the catalogue, and the three formats the factory makes them from
// ("Cabinet": a response file; "Reverb": the default reverb, one restored from its state, or a
// response file; "Built-in": a cabinet named by kind and id, "1_" and the id).
//
// Message thread.

class ModuleRegistry;

void registerImpulseResponses (ModuleRegistry& registry);
