#pragma once

// The name under which a module is listed, written into patch documents and loaded again: the
// description's name, marked with the format for hosted plug-ins and SFZ banks, and with the
// identifier for the built-in impulse responses (whose identifiers are numbers). Hosted plug-ins
// of one name and format are told apart by their identifier: the catalogue lists the first of them
// under the plain name and marks each later one with pluginNameWithIdentifier() (held in its
// descriptiveName, which the rack module made from it reports too).
//
// Pure functions; any thread.

#include <juce_audio_processors/juce_audio_processors.h>

/** "VST" name + " (VST)", "VST3" name + " (VST3)", "AudioUnit" name + " (AU)", "LV2" name +
    " (LV2)" (the hosted format that stands where AudioUnit stands elsewhere), "SFZ" name + " (SFZ)"; "Built-in" with an identifier made only of digits and "_" (or empty): name + " (" +
    identifier + ")"; any other format the name alone. Format names compare exactly. A hosted
    plug-in (VST3, LV2) whose descriptiveName is its pluginNameWithIdentifier() is listed under
    that. */
juce::String pluginDisplayName (const juce::PluginDescription& description);

/** The name of a hosted plug-in (VST3, LV2) with what tells it from another of its name and
    format: "MDA Overdrive (LV2 urn:example:overdrive)", "Gain (VST3 /usr/lib/vst3/Gain.vst3
    #1a2b3c4d)" (a VST3 bundle may hold several plug-ins: its path and the plug-in's id). Empty for
    any other format. */
juce::String pluginNameWithIdentifier (const juce::PluginDescription& description);
