#include "midimachines/lua/ScriptWidgetFunctions.h"

#include "midimachines/lua/LuaAPI.h"
#include "midimachines/lua/ScriptArguments.h"
#include "midimachines/lua/ScriptFunctions.h"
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
int groupOf (const ScriptArguments& arguments, int index)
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
    const ScriptArguments arguments (L);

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
    const ScriptArguments arguments (L);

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
    const ScriptArguments arguments (L);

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
    const ScriptArguments arguments (L);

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

void ScriptWidgetFunctions::registerAll (lua_State* L, LuaAPI& api)
{
    ScriptFunctions::addFunction (L, api, "Text", LuaInterpreter::guarded<textWidget>);
    ScriptFunctions::addFunction (L, api, "Knob", LuaInterpreter::guarded<knobWidget>);
    ScriptFunctions::addFunction (L, api, "List", LuaInterpreter::guarded<listWidget>);
    ScriptFunctions::addFunction (L, api, "File", LuaInterpreter::guarded<fileWidget>);
}
