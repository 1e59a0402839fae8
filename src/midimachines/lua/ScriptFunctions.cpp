/*
 * Gives a script its global functions for notes, controllers, curves, console lines and included
 * files. Each is a C closure that finds the script's LuaAPI in its first upvalue, put there at
 * registration and read back by apiOf(). The MIDI functions read their arguments first and submit
 * one NoteEdit only when all three are usable, while Lfo and Env compute a number from their
 * arguments alone. registerAll() also wraps functions that Lua's own libraries left as globals, so
 * those libraries must be open before it runs.
 */
#include "midimachines/lua/ScriptFunctions.h"

#include "midimachines/lua/LuaAPI.h"
#include "midimachines/lua/ScriptArguments.h"
#include "midimachines/lua/ScriptFileAccess.h"
#include "midimachines/lua/ScriptLibraryCosts.h"
#include "midimachines/lua/ScriptText.h"
#include "midimachines/lua/ScriptWidgetFunctions.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace
{
using ScriptFunctions::apiOf;

using Arguments = ScriptArguments;

constexpr int lowestChannel = ScriptArguments::lowestChannel;
constexpr int highestChannel = ScriptArguments::highestChannel;
constexpr int highestMidiValue = ScriptArguments::highestMidiValue;
constexpr double quarterTurn = 1.5707963267948966; // an Lfo rate of 1 turns this far per second
constexpr double millisecondsPerSecond = 1000.0;

//==============================================================================
/** Writes this call's arguments as one console line: each argument's text as the global tostring
    gives it (looked up at each call, so a script may replace it), joined by separator. The texts
    are made first, each in its argument's place, and the line is put together from them once no
    Lua call is left. */
int writeLine (lua_State* L, const char* separator)
{
    // Taken before tostring is pushed, so that the function, which lands at count + 1, is not
    // printed as an argument.
    const int count = lua_gettop (L);
    lua_getglobal (L, "tostring");
    const int tostring = lua_gettop (L);

    for (int i = 1; i <= count; ++i)
    {
        lua_pushvalue (L, tostring);
        lua_pushvalue (L, i);
        lua_call (L, 1, 1);

        // lua_tolstring turns a number into a string in its stack slot, so a tostring that returns
        // a number passes; nil, a boolean or a table gives null and ends the call with the error.
        if (lua_tolstring (L, -1, nullptr) == nullptr)
            return luaL_error (L, "'tostring' must return a string to 'print'");

        lua_replace (L, i);
    }

    ScriptConsole::Line line;

    for (int i = 1; i <= count; ++i)
    {
        std::size_t length = 0;
        // The slot has held a string since the loop above, so nothing is converted here. The
        // length is needed because a Lua string may contain zero bytes.
        const char* text = lua_tolstring (L, i, &length);

        if (i > 1)
            line.append (separator, std::strlen (separator));

        line.append (text, length);
    }

    apiOf (L).writeConsole (line);
    return 0;
}

/** Print (...): the arguments joined by blanks into one console line. */
int print (lua_State* L)
{
    return writeLine (L, " ");
}

/** Lua's print (upvalue 2), which writes to the standard output: in a callback, where a line
    there would reach no one (and a write could wait), its line, the arguments joined by tabs as
    Lua joins them, goes to the console as Print's does. */
int printToConsole (lua_State* L)
{
    if (apiOf (L).isInCallback())
        return writeLine (L, "\t");

    lua_pushvalue (L, lua_upvalueindex (2));
    // lua_call wants the function below its arguments: for print (a, b) the stack becomes print,
    // a, b, and the top of 3 less 1 gives the 2 arguments.
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, 0);
    return 0;
}

int note (lua_State* L)
{
    const Arguments arguments (L);
    // The channel must lie in its range, but the velocity is brought into its own: 200 plays as
    // 127, while channel 17 drops the call.
    const auto channel = arguments.wholeIn (1, lowestChannel, highestChannel);
    const auto pitch = arguments.keyOrZero (2);
    const auto velocity = arguments.wholeLimited (3, 0, highestMidiValue);

    if (arguments.size() != 3 || ! channel || ! pitch || ! velocity)
        return 0;

    apiOf (L).submitEdit ({ NoteEdit::Kind::note, *channel, *pitch, (double) *velocity });
    return 0;
}

int afterTouch (lua_State* L)
{
    const Arguments arguments (L);
    const auto channel = arguments.channel();
    const auto pitch = arguments.keyOrZero (2);
    const auto value = arguments.wholeLimited (3, 0, highestMidiValue);

    if (arguments.size() != 3 || ! channel || ! pitch || ! value)
        return 0;

    apiOf (L).submitEdit ({ NoteEdit::Kind::afterTouch, *channel, *pitch, (double) *value });
    return 0;
}

int bend (lua_State* L)
{
    const Arguments arguments (L);
    const auto channel = arguments.channel();
    const auto pitch = arguments.isNumeric (2) ? arguments.wholeIn (2, 1, highestMidiValue) : std::nullopt;
    const double semitones = arguments.number (3);

    if (arguments.size() != 3 || ! channel || ! pitch || std::isnan (semitones))
        return 0;

    // The NaN test has to come first: a NaN compares false with both limits and would pass through
    // jlimit. An infinite bend becomes 96 or -96 semitones.
    const double limited =
        juce::jlimit (-ScriptFunctions::maxBendSemitones, ScriptFunctions::maxBendSemitones, semitones);
    apiOf (L).submitEdit ({ NoteEdit::Kind::bend, *channel, *pitch, limited });
    return 0;
}

int control (lua_State* L)
{
    const Arguments arguments (L);
    const auto channel = arguments.channel();
    const auto controller = arguments.keyOrZero (2);
    const auto value = arguments.wholeLimited (3, 0, highestMidiValue);

    if (arguments.size() != 3 || ! channel || ! controller || ! value)
        return 0;

    apiOf (L).submitEdit ({ NoteEdit::Kind::control, *channel, *controller, (double) *value });
    return 0;
}

//==============================================================================
int lfo (lua_State* L)
{
    const Arguments arguments (L);

    // Without a result pushed, the script reads the call's value as nil.
    if (arguments.size() != 2)
        return 0;

    // At rate 1, 1000 ms give a phase of a quarter turn and a result of 1, 2000 ms give about 0,
    // and a whole cycle takes 4 seconds; rate 2 halves that.
    const auto phase = (float) (arguments.number (1) * (arguments.number (2) / millisecondsPerSecond * quarterTurn));
    lua_pushnumber (L, (double) std::sin (phase));
    return 1;
}

int env (lua_State* L)
{
    const Arguments arguments (L);

    if (arguments.size() != 2 || lua_type (L, 1) != LUA_TTABLE)
        return 0;

    // The raw length, so that no __len of the script's runs. The list holds pairs of a duration in
    // seconds and a level; entries / 2 below leaves out a last entry without a partner.
    const auto entries = (long long) lua_rawlen (L, 1);
    const auto t = (float) (arguments.number (2) / millisecondsPerSecond);

    // An entry that is neither a number nor a string Lua can convert counts as 0. The value is
    // popped again, so the stack does not grow with the list.
    const auto entry = [L] (long long index) {
        lua_rawgeti (L, 1, (int) index);
        int isNumber = 0;
        const double value = lua_tonumberx (L, -1, &isNumber);
        lua_pop (L, 1);
        return isNumber != 0 ? (float) value : 0.0f;
    };

    float start = 0.0f, previous = 0.0f;

    // For {0.5, 1, 1, 0} at 1000 ms, t is 1: the first pair ends at 0.5 and is passed, the second
    // ends at 1.5, so the result is 1 + (1 - 0.5) / 1 * (0 - 1) = 0.5.
    for (long long i = 0; i < entries / 2; ++i)
    {
        const float duration = entry (2 * i + 1);
        const float level = entry (2 * i + 2);
        const auto end = (float) (start + duration);

        // At a time of 0 or more, a pair of duration 0 ends no later than t, so it is passed
        // before the division and its level becomes an immediate jump.
        if (end > t)
        {
            lua_pushnumber (L, (double) (previous + (t - start) / duration * (level - previous)));
            return 1;
        }

        previous = level;
        start = end;
    }

    // Past the last point its level holds; a list without a whole pair gives 0.
    lua_pushnumber (L, (double) previous);
    return 1;
}

int include (lua_State* L)
{
    auto& api = apiOf (L);
    const int type = lua_type (L, 1);

    if (lua_gettop (L) < 1 || (type != LUA_TSTRING && type != LUA_TNUMBER))
        return 0;

    std::size_t length = 0;
    const char* bytes = lua_tolstring (L, 1, &length);

    if (api.isOnRenderThread())
    {
        // Put together in place: an audio callback takes nothing from the heap.
        constexpr std::string_view before = "Include(\"",
                                   after =
                                       "\") is not run in an audio callback: include files at the top of the script "
                                       "or in OnStart";
        ScriptConsole::Line line;
        line.append (before.data(), before.size());
        line.append (bytes, length);
        line.append (after.data(), after.size());
        api.writeConsole (line);
        return 0;
    }

    const auto name = ScriptText::toDisplayString (bytes, length);

    const auto& folder = api.getScriptsFolder();

    // Without a scripts folder a relative path has nothing to start from. An absolute one still
    // works, since getChildFile() returns it as it is.
    if (name.isEmpty() || (folder == juce::File() && ! juce::File::isAbsolutePath (name)))
        return 0;

    std::string text;
    ScriptText::readFile (folder.getChildFile (name), text);

    // Tested before loadChunk(), because Lua does not verify bytecode and a malformed chunk can
    // crash the interpreter.
    if (ScriptText::isPrecompiled (text))
    {
        api.writeConsole ("Include(\"" + std::string (bytes, length)
                          + "\"): precompiled Lua chunks are not loaded: save the script as text");
        return 0;
    }

    // Errors of the included text are dropped: including is best effort.
    std::string ignored;
    if (! text.empty())
        api.loadChunk (text, ignored);

    return 0;
}

//==============================================================================
} // namespace

void ScriptFunctions::addFunction (lua_State* L, LuaAPI& api, const char* name, lua_CFunction function)
{
    // A light userdata is the bare pointer: Lua neither owns nor collects the LuaAPI, which must
    // outlive each call of the closure.
    lua_pushlightuserdata (L, &api);
    lua_pushcclosure (L, function, 1);
    lua_setglobal (L, name);
}

LuaAPI& ScriptFunctions::apiOf (lua_State* L)
{
    // The index refers to the C function now running, so this holds only in closures that carry
    // the LuaAPI as upvalue 1.
    return *static_cast<LuaAPI*> (lua_touserdata (L, lua_upvalueindex (1)));
}

void ScriptFunctions::registerAll (lua_State* L, LuaAPI& api)
{
    addFunction (L, api, "Print", LuaInterpreter::guarded<print>);
    addFunction (L, api, "Note", LuaInterpreter::guarded<note>);
    addFunction (L, api, "AfterTouch", LuaInterpreter::guarded<afterTouch>);
    addFunction (L, api, "Bend", LuaInterpreter::guarded<bend>);
    addFunction (L, api, "Control", LuaInterpreter::guarded<control>);
    addFunction (L, api, "Lfo", LuaInterpreter::guarded<lfo>);
    addFunction (L, api, "Env", LuaInterpreter::guarded<env>);
    ScriptWidgetFunctions::registerAll (L, api);
    addFunction (L, api, "Include", LuaInterpreter::guarded<include>);

    // The LuaAPI goes first, so that apiOf() works here as in the other functions; the print found
    // now becomes upvalue 2, so a second registration would wrap the wrapper.
    lua_pushlightuserdata (L, &api);
    lua_getglobal (L, "print");
    lua_pushcclosure (L, LuaInterpreter::guarded<printToConsole>, 2);
    lua_setglobal (L, "print");

    ScriptFileAccess::keepOutOfAudioCallbacks (L, api);
    ScriptLibraryCosts::keepCollectionsOutOfAudioCallbacks (L, api);
}
