/*
 * Picks script and MIDI ceiling lines out of the engine's log by their opening words and gathers
 * them until takeLines() drains them.
 */
#include "ScriptReport.h"

#include "engine/MidiOutputCeiling.h"
#include "engine/TarvexEngine.h"

ScriptReport::ScriptReport (TarvexEngine& engineToWatch)
{
    receivesPlayerData = false;
    engine = &engineToWatch;
    engineToWatch.addObserver (this);
}

juce::String ScriptReport::takeLines()
{
    juce::String text;

    for (const auto& line : lines)
        text << line << "\n";

    lines.clear();
    return text;
}

void ScriptReport::logMessage (LogLevel, const juce::String& text)
{
    // A script machine's lines, and the loader's, name the script first (describeScriptError()).
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // Without the marker this is empty, so the unmarked text is used only when the line starts
        // with it: `Warning: Script "A"` is kept as `script: Script "A"`.
        const auto unmarked = line.fromFirstOccurrenceOf ("Warning: ", false, false);
        const auto& shown = line.startsWith ("Warning: ") ? unmarked : line;

        if (shown.startsWith ("Script \""))
            lines.add ("script: " + shown);
        else if (shown.startsWith (MidiOutputCeiling::logPrefix))
            lines.add ("rack: " + shown);
    }
}
