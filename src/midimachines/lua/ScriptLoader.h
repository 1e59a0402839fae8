#pragma once

// Turns a ".lua" file of the user's "MIDIMachines" folder into a running MIDI machine: builds the
// machine and its binding (an interpreter with the standard libraries, without C modules or
// binary chunks, and the script functions), runs the script's main chunk, anchors the callbacks
// it defined, and lets OnStart describe the machine.
//
// Threads: message thread (the module factory, the script editor); the machine is not yet
// reachable by the render thread.

#include "midimachines/lua/LuaMidiProcessor.h"

/** The machine running the script, or null:
    - a file whose extension is not ".lua" (in any case): null, error untouched;
    - a file that is missing, a folder or unreadable: null, error names the file;
    - a script that fails to load or run (a syntax error, an error of its main chunk, a
      precompiled chunk, the instruction or memory limit): null, error holds the message,
      beginning with the line number where Lua gives one ("3: '=' expected near 'x'").
    An error in OnStart does not stop the machine: it goes to the machine's console.
    `sound` is what the script's sample banks and envelopes go to (none: the sound functions do
    nothing). */
LuaMidiProcessor::Ptr createLuaMidiProcessor (const juce::File& script, const juce::File& scriptsFolder,
                                              juce::String& error,
                                              const LuaInterpreter::Limits& limits = LuaInterpreter::Limits(),
                                              std::unique_ptr<ScriptSound> sound = nullptr);
