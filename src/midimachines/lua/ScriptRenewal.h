#pragma once

// Loading a script again after a call of it was cut off (its thread cancelled inside it,
// LuaInterpreter): the script's text afresh in a fresh interpreter, its main chunk and then its
// OnStart, whose description and link replace the machine's when it gives them, with the widgets
// made the first time kept (the listeners hear scriptLoadedAgain()). The console says so, or why
// the script did not load again; the binding then calls no callback. The render thread skips the
// script until all is done.
//
// Threads: message thread; waits for the script lock.

#include "midimachines/lua/LuaAPI.h"

struct ScriptRenewal
{
    /** LuaAPI::renewIfCutOff(). */
    static LuaAPI::Renewal renew (LuaAPI& api, juce::String& description, juce::String& link, juce::String* said);
};
