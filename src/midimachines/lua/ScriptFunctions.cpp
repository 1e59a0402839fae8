#include "midimachines/lua/ScriptFunctions.h"

#include "midimachines/lua/LuaAPI.h"
#include "midimachines/lua/ScriptFileAccess.h"
#include "midimachines/lua/ScriptLibraryCosts.h"
#include "midimachines/lua/ScriptText.h"
#include "midimachines/lua/ScriptWidgetLimits.h"
#include "midimachines/lua/ScriptWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using ScriptFunctions::apiOf;

constexpr int lowestChannel = 1;
constexpr int highestChannel = 16;
constexpr int highestMidiValue = 127;
constexpr double quarterTurn = 1.5707963267948966; // an Lfo rate of 1 turns this far per second
constexpr double millisecondsPerSecond = 1000.0;

/** The arguments of one call, read as the script functions read them. */
class Arguments
{
public:
    explicit Arguments (lua_State* state)
        : L (state),
          count (lua_gettop (state))
    {
    }

    int size() const noexcept { return count; }

    /** A number, or a string Lua turns into one. */
    bool isNumeric (int index) const
    {
        int isNumber = 0;
        return index <= count && (lua_tonumberx (L, index, &isNumber), isNumber != 0);
    }

    /** The argument's number; 0 when it is absent or not numeric. */
    double number (int index) const
    {
        int isNumber = 0;
        const double value = index <= count ? lua_tonumberx (L, index, &isNumber) : 0.0;
        return isNumber != 0 ? value : 0.0;
    }

    /** The whole number (truncated toward zero) when it lies in [lowest, highest]. */
    std::optional<int> wholeIn (int index, int lowest, int highest) const
    {
        const double whole = std::trunc (number (index));

        if (! (whole >= lowest && whole <= highest))
            return std::nullopt;

        return (int) whole;
    }

    /** The whole number limited to [lowest, highest]; none for NaN. */
    std::optional<int> wholeLimited (int index, int lowest, int highest) const
    {
        const double whole = std::trunc (number (index));

        if (std::isnan (whole))
            return std::nullopt;

        return (int) juce::jlimit ((double) lowest, (double) highest, whole);
    }

    /** A channel: numeric, its whole number 1..16. */
    std::optional<int> channel() const
    {
        return isNumeric (1) ? wholeIn (1, lowestChannel, highestChannel) : std::nullopt;
    }

    /** A key or controller number: its whole number 0..127 when numeric, else 0. */
    std::optional<int> keyOrZero (int index) const
    {
        return isNumeric (index) ? wholeIn (index, 0, highestMidiValue) : std::optional<int> (0);
    }

private:
    lua_State* L;
    int count;
};

//==============================================================================
/** Writes this call's arguments as one console line: each argument's text as the global tostring
    gives it (looked up at each call, so a script may replace it), joined by separator. The texts
    are made first, each in its argument's place, and the line is put together from them once no
    Lua call is left. */
int writeLine (lua_State* L, const char* separator)
{
    const int count = lua_gettop (L);
    lua_getglobal (L, "tostring");
    const int tostring = lua_gettop (L);

    for (int i = 1; i <= count; ++i)
    {
        lua_pushvalue (L, tostring);
        lua_pushvalue (L, i);
        lua_call (L, 1, 1);

        if (lua_tolstring (L, -1, nullptr) == nullptr)
            return luaL_error (L, "'tostring' must return a string to 'print'");

        lua_replace (L, i);
    }

    ScriptConsole::Line line;

    for (int i = 1; i <= count; ++i)
    {
        std::size_t length = 0;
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
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, 0);
    return 0;
}

int note (lua_State* L)
{
    const Arguments arguments (L);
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

    if (arguments.size() != 2)
        return 0;

    const auto phase = (float) (arguments.number (1) * (arguments.number (2) / millisecondsPerSecond * quarterTurn));
    lua_pushnumber (L, (double) std::sin (phase));
    return 1;
}

int env (lua_State* L)
{
    const Arguments arguments (L);

    if (arguments.size() != 2 || lua_type (L, 1) != LUA_TTABLE)
        return 0;

    const auto entries = (long long) lua_rawlen (L, 1);
    const auto t = (float) (arguments.number (2) / millisecondsPerSecond);

    const auto entry = [L] (long long index) {
        lua_rawgeti (L, 1, (int) index);
        int isNumber = 0;
        const double value = lua_tonumberx (L, -1, &isNumber);
        lua_pop (L, 1);
        return isNumber != 0 ? (float) value : 0.0f;
    };

    float start = 0.0f, previous = 0.0f;

    for (long long i = 0; i < entries / 2; ++i)
    {
        const float duration = entry (2 * i + 1);
        const float level = entry (2 * i + 2);
        const auto end = (float) (start + duration);

        if (end > t)
        {
            lua_pushnumber (L, (double) (previous + (t - start) / duration * (level - previous)));
            return 1;
        }

        previous = level;
        start = end;
    }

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

    if (name.isEmpty() || (folder == juce::File() && ! juce::File::isAbsolutePath (name)))
        return 0;

    std::string text;
    ScriptText::readFile (folder.getChildFile (name), text);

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
/** The text of an argument that is a string or a number (Lua's "%.14g"); none otherwise. */
std::optional<std::string> textOf (lua_State* L, int index)
{
    const int type = lua_type (L, index);

    if (index > lua_gettop (L) || (type != LUA_TSTRING && type != LUA_TNUMBER))
        return std::nullopt;

    std::size_t length = 0;
    const char* bytes = lua_tolstring (L, index, &length);
    return std::string (bytes, length);
}

/** Turns the number arguments first to last into their text in place (lua_tolstring), so that
    textOf() later converts nothing: a conversion can raise a memory error, which must not meet a
    live object with a destructor. */
void convertNumbersToText (lua_State* L, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (lua_type (L, i) == LUA_TNUMBER)
            lua_tolstring (L, i, nullptr);
}

/** A widget group: the argument's whole number within the range of an int, 0 when absent. */
int groupOf (const Arguments& arguments, int index)
{
    const double whole = std::trunc (arguments.number (index));

    if (std::isnan (whole))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               whole);
}

/** Widgets are made on the message thread (the main chunk runs before any listener is there, so
    in practice in OnStart); a call from an audio callback is refused with a console line. */
bool mayMakeWidget (LuaAPI& api, const char* function)
{
    if (! api.isOnRenderThread())
        return true;

    // Put together in place: an audio callback takes nothing from the heap.
    constexpr std::string_view refusal = ": widgets are not made in an audio callback: make them in OnStart";
    ScriptConsole::Line line;
    line.append (function, std::strlen (function));
    line.append (refusal.data(), refusal.size());
    api.writeConsole (line);
    return false;
}

std::string quoted (const std::string& name)
{
    return "(\"" + name + "\")";
}

/** Whether the script may make one more widget of this name (ScriptWidgetLimits; a text widget
    is not asked for its name, its text is cut); a refusal is said on the console. A widget call
    that reaches no listener (a script's top level) makes nothing, and counts for nothing. */
bool admitWidget (LuaAPI& api, const char* function, const std::string& name, bool checkName = true)
{
    if (api.getListeners().empty())
        return true;

    auto& limits = api.getWidgetLimits();
    std::optional<std::string> said;
    const bool admitted =
        (! checkName || limits.admitName (function, name, said)) && limits.admitWidget (function, name, said);

    if (said)
        api.writeConsole (*said);

    return admitted;
}

int textWidget (lua_State* L)
{
    auto& api = apiOf (L);
    const Arguments arguments (L);

    if (arguments.size() < 1 || ! mayMakeWidget (api, "Text"))
        return 0;

    const int group = groupOf (arguments, 1);
    auto label = arguments.size() >= 2 ? textOf (L, 2).value_or (std::string()) : std::string();

    if (! admitWidget (api, "Text", label, false))
        return 0;

    if (! api.getListeners().empty())
    {
        std::optional<std::string> said;
        api.getWidgetLimits().cutText (label, said);

        if (said)
            api.writeConsole (*said);
    }

    for (auto* listener : api.getListeners())
        listener->addText (label, group);

    return 0;
}

int knobWidget (lua_State* L)
{
    auto& api = apiOf (L);
    const Arguments arguments (L);

    if (arguments.size() < 1 || ! mayMakeWidget (api, "Knob"))
        return 0;

    const auto name = textOf (L, 1);

    if (! name || name->empty())
    {
        api.writeConsole ("Knob: the first argument must name the knob's global");
        return 0;
    }

    if (! admitWidget (api, "Knob", *name))
        return 0;

    const int count = arguments.size();
    double minimum = count >= 3 ? arguments.number (3) : ScriptKnob::defaultMinimum;
    double maximum = count >= 4 ? arguments.number (4) : ScriptKnob::defaultMaximum;
    double step = count >= 5 ? arguments.number (5) : ScriptKnob::defaultStep;

    if (const auto changes = ScriptKnob::makeKnobRange (minimum, maximum, step); changes.isNotEmpty())
        api.writeConsole ("Knob" + quoted (*name) + ": " + changes.toStdString());

    for (auto* listener : api.getListeners())
        listener->addKnob (*name, groupOf (arguments, 2), minimum, maximum, step);

    return 0;
}

int listWidget (lua_State* L)
{
    auto& api = apiOf (L);
    const Arguments arguments (L);

    if (arguments.size() < 1 || ! mayMakeWidget (api, "List"))
        return 0;

    // Numbers become text in place first, which can raise (memory): nothing to destroy is alive.
    convertNumbersToText (L, 1, arguments.size());
    const auto name = textOf (L, 1);

    if (! name || name->empty())
    {
        api.writeConsole ("List: the first argument must name the list's global");
        return 0;
    }

    if (! admitWidget (api, "List", *name))
        return 0;

    // Only the items a list keeps are read (ScriptWidgetLimits).
    const auto given = (std::size_t) std::max (arguments.size() - 2, 0);
    std::vector<std::string> items;
    for (int i = 3; i <= std::min (arguments.size(), 2 + (int) ScriptWidgetLimits::maxListItems); ++i)
        items.push_back (textOf (L, i).value_or ("?"));

    if (! api.getListeners().empty())
    {
        std::optional<std::string> said;
        api.getWidgetLimits().cutItems (*name, items, given, said);

        if (said)
            api.writeConsole (*said);
    }

    if (items.empty())
        api.writeConsole ("List" + quoted (*name) + " has no items: its value is shown as a number");

    for (auto* listener : api.getListeners())
        listener->addList (*name, groupOf (arguments, 2), items);

    return 0;
}

int fileWidget (lua_State* L)
{
    auto& api = apiOf (L);
    const Arguments arguments (L);

    if (arguments.size() < 1 || ! mayMakeWidget (api, "File"))
        return 0;

    const auto name = textOf (L, 1);

    if (! name || name->empty())
    {
        api.writeConsole ("File: the first argument must name the file's global");
        return 0;
    }

    if (! admitWidget (api, "File", *name))
        return 0;

    for (auto* listener : api.getListeners())
        listener->addFile (*name, groupOf (arguments, 2));

    return 0;
}
} // namespace

void ScriptFunctions::addFunction (lua_State* L, LuaAPI& api, const char* name, lua_CFunction function)
{
    lua_pushlightuserdata (L, &api);
    lua_pushcclosure (L, function, 1);
    lua_setglobal (L, name);
}

LuaAPI& ScriptFunctions::apiOf (lua_State* L)
{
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
    addFunction (L, api, "Text", LuaInterpreter::guarded<textWidget>);
    addFunction (L, api, "Knob", LuaInterpreter::guarded<knobWidget>);
    addFunction (L, api, "List", LuaInterpreter::guarded<listWidget>);
    addFunction (L, api, "File", LuaInterpreter::guarded<fileWidget>);
    addFunction (L, api, "Include", LuaInterpreter::guarded<include>);

    lua_pushlightuserdata (L, &api);
    lua_getglobal (L, "print");
    lua_pushcclosure (L, LuaInterpreter::guarded<printToConsole>, 2);
    lua_setglobal (L, "print");

    ScriptFileAccess::keepOutOfAudioCallbacks (L, api);
    ScriptLibraryCosts::keepCollectionsOutOfAudioCallbacks (L, api);
}
