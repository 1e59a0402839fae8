#pragma once

// The arguments of the callbacks a script receives off the audio thread, and what they hand back:
// OnStart's info table, whose "description" and "link" (strings only: a number does not count)
// describe the machine, and OnFileLoaded's name and lines (the first line under key 0). Texts go
// to the script as their UTF-8 bytes and come back byte per character (ScriptText).
//
// Threads: inside a protected call, under the script lock, on the message thread.

#include <juce_core/juce_core.h>

#include <optional>

struct lua_State;

namespace MessageCallbackTables
{
/** Pushes OnStart's info table, a fresh one, and a second reference to it below the callback (at
    stack index 1), where readInfo() finds it after the call; answers the arguments' count. */
int pushInfo (lua_State* L);

/** After OnStart: the info table's description and link, where they are strings. */
void readInfo (lua_State* L, std::optional<juce::String>& description, std::optional<juce::String>& link);

/** Pushes OnFileLoaded's name and lines; answers the arguments' count. */
int pushFileLines (lua_State* L, const juce::String& name, const juce::StringArray& lines);
} // namespace MessageCallbackTables
