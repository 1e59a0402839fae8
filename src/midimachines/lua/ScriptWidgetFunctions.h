#pragma once

// The script functions that ask the machine for its widgets (ScriptFunctions registers them with
// the others): Text (group, text), Knob (name, group, minimum, maximum, step), List (name, group,
// items...) and File (name, group). Each asks the binding's listeners (the machine,
// LuaAPI::Listener) for one widget, on the message thread only (a call from an audio callback is
// refused with a console line), with a knob's range made sound (ScriptWidgets.h) and within the
// bounds of a script's widgets (ScriptWidgetLimits); a call without a name does nothing but say
// so on the console. Widget calls that reach no listener (a script's top level) make nothing.
//
// Threads: inside the script's callbacks, under its script lock.

struct lua_State;
class LuaAPI;

namespace ScriptWidgetFunctions
{
/** Registers Text, Knob, List and File as globals of the interpreter (inside a protected call). */
void registerAll (lua_State* L, LuaAPI& api);
} // namespace ScriptWidgetFunctions
