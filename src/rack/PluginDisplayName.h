#pragma once

// The name under which a module is listed, written into patch documents and loaded again: the
// description's name, marked with the format for hosted plug-ins and SFZ banks, and with the
// identifier for the built-in impulse responses (whose identifiers are numbers).
//
// Pure function; any thread.

#include <juce_audio_processors/juce_audio_processors.h>

/** "VST" name + " (VST)", "VST3" name + " (VST3)", "AudioUnit" name + " (AU)", "LV2" name +
    " (LV2)" (the hosted format that stands where AudioUnit stands elsewhere), "SFZ" name + " (SFZ)"; "Built-in" with an identifier made only of digits and "_" (or empty): name + " (" +
    identifier + ")"; any other format the name alone. Format names compare exactly. */
juce::String pluginDisplayName (const juce::PluginDescription& description);
