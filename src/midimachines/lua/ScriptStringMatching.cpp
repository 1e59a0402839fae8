#include "midimachines/lua/ScriptStringMatching.h"

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptPattern.h"

#include <string_view>

namespace
{
/** A position a script gives (1 for the first byte, negative from the end) as an offset of the
    subject plus one: 0 for one before the start. */
std::size_t positionIn (lua_Integer position, std::size_t length) noexcept
{
    if (position >= 0)
        return (std::size_t) position;

    const std::size_t back = 0u - (std::size_t) position;
    return back > length ? 0 : length - back + 1;
}

/** Charges the matcher's steps since the last charge to the running call's budget (raising the
    budget's error when they spent it), then raises the pattern's fault if it has one. The matcher's
    limit is what the budget had left, so a match stopped for its steps always spends it. */
void settle (lua_State* L, ScriptPattern& matcher, ScriptPattern::Outcome outcome)
{
    LuaInterpreter::spend (L, matcher.takeSteps());

    if (outcome != ScriptPattern::Outcome::failed)
        return;

    if (matcher.getFault() == ScriptPattern::Fault::invalidCaptureIndex)
        luaL_error (L, ScriptPattern::describe (matcher.getFault()), matcher.getFaultIndex());
    else
        luaL_error (L, "%s", ScriptPattern::describe (matcher.getFault()));
}

/** Pushes capture `index` of the match subject[start, end): the whole match for capture 0 of a
    pattern without captures. */
void pushCapture (lua_State* L, const ScriptPattern& matcher, const char* subject, int index, std::size_t start,
                  std::size_t end)
{
    if (index >= matcher.getNumCaptures())
    {
        if (index != 0)
            luaL_error (L, "invalid capture index");

        lua_pushlstring (L, subject + start, end - start);
        return;
    }

    const auto& capture = matcher.getCapture (index);

    if (capture.length == ScriptPattern::unfinished)
        luaL_error (L, "unfinished capture");

    if (capture.length == ScriptPattern::position)
        lua_pushinteger (L, (lua_Integer) capture.start + 1);
    else
        lua_pushlstring (L, subject + capture.start, (std::size_t) capture.length);
}

/** Pushes every capture of the match (the whole match when there is none and wholeIfNone);
    answers how many. */
int pushCaptures (lua_State* L, const ScriptPattern& matcher, const char* subject, std::size_t start, std::size_t end,
                  bool wholeIfNone)
{
    const int count = matcher.getNumCaptures() == 0 && wholeIfNone ? 1 : matcher.getNumCaptures();
    luaL_checkstack (L, count, "too many captures");

    for (int i = 0; i < count; ++i)
        pushCapture (L, matcher, subject, i, start, end);

    return count;
}

/** string.find (find) and string.match. */
int findOrMatch (lua_State* L, bool find)
{
    std::size_t length = 0, patternLength = 0;
    const char* subject = luaL_checklstring (L, 1, &length);
    const char* pattern = luaL_checklstring (L, 2, &patternLength);
    std::size_t init = positionIn (luaL_optinteger (L, 3, 1), length);

    if (init < 1)
        init = 1;

    if (init > length + 1)
    {
        lua_pushnil (L);
        return 1;
    }

    if (find && (lua_toboolean (L, 4) || ScriptPattern::isPlainText (pattern, patternLength)))
    {
        LuaInterpreter::spend (L, (long) (length - init + 1));
        const auto found =
            std::string_view (subject, length).find (std::string_view (pattern, patternLength), init - 1);

        if (found == std::string_view::npos)
        {
            lua_pushnil (L);
            return 1;
        }

        lua_pushinteger (L, (lua_Integer) found + 1);
        lua_pushinteger (L, (lua_Integer) (found + patternLength));
        return 2;
    }

    const bool anchored = patternLength > 0 && pattern[0] == '^';
    ScriptPattern matcher (subject, length, pattern + (anchored ? 1 : 0), patternLength - (anchored ? 1 : 0),
                           LuaInterpreter::budgetLeft (L));

    for (std::size_t start = init - 1;; ++start)
    {
        const auto outcome = matcher.matchAt (start);
        settle (L, matcher, outcome);

        if (outcome == ScriptPattern::Outcome::matched)
        {
            const std::size_t end = matcher.getMatchEnd();

            if (! find)
                return pushCaptures (L, matcher, subject, start, end, true);

            lua_pushinteger (L, (lua_Integer) start + 1);
            lua_pushinteger (L, (lua_Integer) end);
            return 2 + pushCaptures (L, matcher, subject, start, end, false);
        }

        if (anchored || start >= length)
            break;
    }

    lua_pushnil (L);
    return 1;
}

int find (lua_State* L)
{
    return findOrMatch (L, true);
}

int match (lua_State* L)
{
    return findOrMatch (L, false);
}

/** gmatch's iterator. Upvalues: the subject, the pattern, the offset to search from. */
int nextMatch (lua_State* L)
{
    std::size_t length = 0, patternLength = 0;
    const char* subject = lua_tolstring (L, lua_upvalueindex (1), &length);
    const char* pattern = lua_tolstring (L, lua_upvalueindex (2), &patternLength);
    ScriptPattern matcher (subject, length, pattern, patternLength, LuaInterpreter::budgetLeft (L));

    for (auto start = (std::size_t) lua_tointeger (L, lua_upvalueindex (3)); start <= length; ++start)
    {
        const auto outcome = matcher.matchAt (start);
        settle (L, matcher, outcome);

        if (outcome == ScriptPattern::Outcome::matched)
        {
            // An empty match moves the next search on by one, so that it ends.
            const std::size_t end = matcher.getMatchEnd();
            lua_pushinteger (L, (lua_Integer) (end == start ? end + 1 : end));
            lua_replace (L, lua_upvalueindex (3));
            return pushCaptures (L, matcher, subject, start, end, true);
        }
    }

    return 0;
}

int gmatch (lua_State* L)
{
    luaL_checkstring (L, 1);
    luaL_checkstring (L, 2);
    lua_settop (L, 2);
    lua_pushinteger (L, 0);
    lua_pushcclosure (L, LuaInterpreter::guarded<nextMatch>, 3);
    return 1;
}

/** Adds to the buffer what replaces the match subject[start, end): the replacement string with
    its "%0" to "%9" and "%%", or the value the table or function at index 3 gives (the match
    itself for false or nil). */
void addReplacement (lua_State* L, luaL_Buffer& buffer, const ScriptPattern& matcher, const char* subject,
                     std::size_t start, std::size_t end)
{
    const int type = lua_type (L, 3);

    if (type == LUA_TSTRING || type == LUA_TNUMBER)
    {
        std::size_t length = 0;
        const char* replacement = lua_tolstring (L, 3, &length);

        for (std::size_t i = 0; i < length; ++i)
        {
            if (replacement[i] != '%')
            {
                luaL_addchar (&buffer, replacement[i]);
                continue;
            }

            const char next = ++i < length ? replacement[i] : 0;

            if (next == '%')
            {
                luaL_addchar (&buffer, '%');
            }
            else if (next >= '0' && next <= '9')
            {
                if (next == '0')
                {
                    luaL_addlstring (&buffer, subject + start, end - start);
                }
                else
                {
                    pushCapture (L, matcher, subject, next - '1', start, end);
                    luaL_addvalue (&buffer);
                }
            }
            else
            {
                luaL_error (L, "invalid use of '%%' in replacement string");
            }
        }

        return;
    }

    if (type == LUA_TFUNCTION)
    {
        lua_pushvalue (L, 3);
        const int count = pushCaptures (L, matcher, subject, start, end, true);
        lua_call (L, count, 1);
    }
    else
    {
        pushCapture (L, matcher, subject, 0, start, end);
        lua_gettable (L, 3);
    }

    if (! lua_toboolean (L, -1))
    {
        lua_pop (L, 1);
        luaL_addlstring (&buffer, subject + start, end - start);
    }
    else if (! lua_isstring (L, -1))
    {
        luaL_error (L, "invalid replacement value (a %s)", luaL_typename (L, -1));
    }
    else
    {
        luaL_addvalue (&buffer);
    }
}

int gsub (lua_State* L)
{
    std::size_t length = 0, patternLength = 0;
    const char* subject = luaL_checklstring (L, 1, &length);
    const char* pattern = luaL_checklstring (L, 2, &patternLength);
    const int type = lua_type (L, 3);
    // A negative count, as a count of no sign, is no limit.
    const auto maxReplacements = (std::size_t) luaL_optinteger (L, 4, (lua_Integer) length + 1);
    luaL_argcheck (L, type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE, 3,
                   "string/function/table expected");

    const bool anchored = patternLength > 0 && pattern[0] == '^';
    ScriptPattern matcher (subject, length, pattern + (anchored ? 1 : 0), patternLength - (anchored ? 1 : 0),
                           LuaInterpreter::budgetLeft (L));
    luaL_Buffer buffer;
    luaL_buffinit (L, &buffer);
    std::size_t start = 0, replaced = 0;

    while (replaced < maxReplacements)
    {
        // A replacement function runs Lua instructions between the matches.
        matcher.setStepLimit (LuaInterpreter::budgetLeft (L));
        const auto outcome = matcher.matchAt (start);
        settle (L, matcher, outcome);
        const bool matched = outcome == ScriptPattern::Outcome::matched;

        if (matched)
        {
            ++replaced;
            addReplacement (L, buffer, matcher, subject, start, matcher.getMatchEnd());
        }

        if (matched && matcher.getMatchEnd() > start)
            start = matcher.getMatchEnd();
        else if (start < length)
            luaL_addchar (&buffer, subject[start++]);
        else
            break;

        if (anchored)
            break;
    }

    luaL_addlstring (&buffer, subject + start, length - start);
    luaL_pushresult (&buffer);
    lua_pushinteger (L, (lua_Integer) replaced);
    return 2;
}
} // namespace

void ScriptStringMatching::replaceIn (lua_State* L, int stringTable)
{
    const luaL_Reg functions[] = {
        { "find", LuaInterpreter::guarded<find> },
        { "match", LuaInterpreter::guarded<match> },
        { "gmatch", LuaInterpreter::guarded<gmatch> },
        { "gsub", LuaInterpreter::guarded<gsub> },
    };

    for (const auto& function : functions)
    {
        lua_pushcfunction (L, function.func);
        lua_setfield (L, stringTable, function.name);
    }
}
