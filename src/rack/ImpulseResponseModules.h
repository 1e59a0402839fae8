#pragma once

// The cabinets and the reverb as the module registry knows them: the six built-in cabinets, the
// built-in reverb and the WAV files of the cabinet and reverb folders (the settings "cabinets" and
// "reverbs") in the catalogue, and the three formats the factory makes them from
// ("Cabinet": a response file; "Reverb": the default reverb, one restored from its state, or a
// response file; "Built-in": a cabinet named by kind and id, "1_" and the id).
//
// The share codec names a built-in cabinet by its id alone: describeBuiltInCabinet() gives the
// description the factory makes such a cabinet from, and findCabinetId() reads the id back from a
// module, so that the engine asks the factory for cabinets and never makes or inspects one itself.
//
// Message thread.

#include "model/VSTHostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class ModuleRegistry;

void registerImpulseResponses (ModuleRegistry& registry);

/** The description the factory makes a cabinet synthesised from its id by ("Built-in", the
    identifier "1_" and the id), under the name given. */
juce::PluginDescription describeBuiltInCabinet (const juce::String& name, juce::int64 id);

/** The id of a module that is a cabinet synthesised from its id (a built-in or a searched one:
    kind 1, an id above 0); nothing for any other module, a cabinet read from a file included. */
std::optional<juce::int64> findCabinetId (const VSTHostProcessor& module);
