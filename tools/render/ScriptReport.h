#pragma once

// What the renderer says of the scripts in the rack: the plug-in's log lines about them (a
// script machine's first error of each kind, in OnStart or during play, `Script "NAME" (FILE),
// line N: MESSAGE`), as the engine logs them, for the render's output beside the log; and the
// line of the rack's MIDI output about what its ceiling dropped (MidiOutputCeiling).
//
// Message thread: lines arrive during the engine's update(), which the renderer drives.

#include "engine/TarvexEngineObserver.h"

#include <juce_core/juce_core.h>

class ScriptReport : public TarvexEngineObserver
{
public:
    /** Listens to the engine's log until destroyed. */
    explicit ScriptReport (TarvexEngine& engineToWatch);

    /** The lines logged since the last call, each as "script: " (or, for the rack's MIDI output,
        "rack: ") and the line, with a line end. */
    juce::String takeLines();

    void logMessage (LogLevel level, const juce::String& text) override;

private:
    juce::StringArray lines;
};
