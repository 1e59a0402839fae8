#pragma once

// The renderer's view of the plug-in's rack: it lists the module catalogue, puts the modules the
// command line names into their slots and sets their parameters, each by the names a user sees
// (the slot keys of patch documents, the catalogue's display names, the modules' parameter names
// and texts). Wrong names fail with the names that would have been right.
//
// Message thread, before the recording plays (endScripts(): after it).

#include "RenderOptions.h"

class CorvellaInterface;

namespace RackSetup
{
/** The six catalogue lists, each a heading and one line per module: its display name, format and
    category, separated by tabs. */
juce::String listModules (CorvellaInterface& controller);

/** Loads the --patch (a patch file when the text names one, else a patch by name), then every
    --slot choice into its slot, then selects every --program, then applies every --set; the lines
    that say what the rack now holds go into report. */
juce::Result apply (CorvellaInterface& controller, const RenderOptions& options, juce::String& report);

/** Ends the scripts of the MIDI machine slots (their OnEnd), as the plug-in's going ends them, but
    while the plug-in still logs: what they say as they end (an error of OnEnd) reaches the log. */
void endScripts (CorvellaInterface& controller);
} // namespace RackSetup
