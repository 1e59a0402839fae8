#pragma once

// How a script's machine is named where it is listed and where it is spoken of: its catalogue
// entry, and the lines of the log and the console that name its script before what they say of it
// (an error at its line, a loss of its output).
//
// Threads: any; plain functions.

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

/** A script's error as its reader needs it, naming the script: `Script "NAME" (FILE), line N: MESSAGE`
    for a message that begins with its line number (as the loader's do: "3: '=' expected near 'x'")
    or with Lua's place in the script's text ("[string \"...\"]:3: ..."), `Script "NAME" (FILE):
    MESSAGE` for any other; the message is shown as ScriptText::toDisplayString() shows a log line,
    on one line. */
juce::String describeScriptError (const juce::File& script, const std::string& message);

/** The same for a message shown already (the loader's error: ScriptText::toDisplayString()),
    taken as it is. */
juce::String describeShownScriptError (const juce::File& script, const juce::String& message);

/** The catalogue entry of a script: named after the file without its extension, format and
    category "MidiMachine", maker "Pelvanore", version "1.0", the file's full path as its
    identifier, modified 1 February 2015, 01:01 local time, uid 0, no instrument, no channels. */
void makeMidiMachineDescription (juce::PluginDescription& description, const juce::File& script);
