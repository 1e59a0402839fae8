#pragma once

// The global functions a MIDI machine script calls, each a C closure whose one upvalue is the
// script's LuaAPI:
//  - Print (...): one console line, the arguments through the global tostring joined by blanks;
//    Lua's print, which writes to the standard output, writes its line (joined by tabs) to the
//    console as well when a callback calls it, so that a line of debugging costs a callback no
//    file and no wait;
//  - Note (channel, pitch, velocity): starts (velocity 1..127) or ends (0) a note of the
//    machine's note list; AfterTouch (channel, pitch, value) and Bend (channel, pitch, semitones)
//    give a held note a new level or fractional pitch; Control (channel, controller, value)
//    sends a control change;
//  - Text (group, text), Knob (name, group, minimum, maximum, step), List (name, group, items...)
//    and File (name, group): ask the machine (LuaAPI::Listener) for a widget (ScriptWidgetFunctions);
//  - Include (path): runs a script file of the scripts folder in the same interpreter;
//  - Lfo (rate, ms) and Env (points, ms): a sine of the time and a breakpoint envelope.
// Wrong argument counts or values out of range make a call do nothing; no function raises an
// error of its own except Print, when tostring gives something that is not text. Channels are
// 1..16, pitches and controller numbers 0..127 (Bend's pitch 1..127), velocities and values are
// limited to 0..127, and a bend to +-maxBendSemitones; a NaN where a number is needed makes the
// call do nothing.
//
// Threads: inside the script's callbacks, under its script lock. Include reads a file, so it does
// nothing but write a console line when it is called from a render-thread callback; the standard
// libraries' functions that reach files stop there with an error (ScriptFileAccess, which
// registerAll() sets up too).

struct lua_State;
class LuaAPI;

typedef int (*lua_CFunction) (lua_State* L);

namespace ScriptFunctions
{
/** A bend beyond this many semitones is limited to it: further has no musical meaning, and the
    notes' frequencies must stay finite for the stages after the machine. */
constexpr double maxBendSemitones = 96.0;

/** Registers the functions as globals of the interpreter (inside a protected call). */
void registerAll (lua_State* L, LuaAPI& api);

/** Sets the global name to function as a closure whose one upvalue is api (the way every script
    function of a machine is registered). */
void addFunction (lua_State* L, LuaAPI& api, const char* name, lua_CFunction function);

/** Inside such a function: the script's LuaAPI. */
LuaAPI& apiOf (lua_State* L);
} // namespace ScriptFunctions
