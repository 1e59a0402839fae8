#pragma once

// The arguments of the callbacks a script receives off the audio thread, and what they hand back:
// OnStart's info table, whose "description" and "link" (strings only: a number does not count)
// describe the machine within the script's bounds (ScriptWidgetLimits), and OnFileLoaded's name and
// lines (the first line under key 0). Texts go to the script as their UTF-8 bytes and come back as
// the machine shows them (ScriptText).
//
// Threads: inside a protected call, under the script lock, on the message thread.

#include "midimachines/lua/ScriptWidgetLimits.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

struct lua_State;

namespace MessageCallbackTables
{
/** Pushes OnStart's info table, a fresh one, and a second reference to it below the callback (at
    stack index 1), where readInfo() finds it after the call; answers the arguments' count. */
int pushInfo (lua_State* L);

/** What OnStart's info table said: its description and link, where they are strings, and what a
    bound that cut one of them says. */
struct Info
{
    std::optional<juce::String> description, link;
    std::string descriptionCut, linkCut;
};

/** After OnStart: reads the info table into info, each text within its bound. */
void readInfo (lua_State* L, ScriptWidgetLimits& limits, Info& info);

/** Pushes OnFileLoaded's name and lines; answers the arguments' count. */
int pushFileLines (lua_State* L, const juce::String& name, const juce::StringArray& lines);
} // namespace MessageCallbackTables
