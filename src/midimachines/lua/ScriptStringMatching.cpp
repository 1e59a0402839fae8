#include "midimachines/lua/ScriptStringMatching.h"

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptPattern.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>
#include <type_traits>

namespace
{
/** The subject offset a search starts from, for a position a script gives: 1 (or 0) for the first
    byte, a negative one counting back from the end, anything before the start for the start. An
    offset past the subject's length means there is nothing left to search. */
std::size_t startOffset (lua_Integer position, std::size_t length) noexcept
{
    if (position > 0)
        return (std::size_t) (position - 1);

    if (position == 0)
        return 0;

    const auto fromEnd = (std::size_t) (-(position + 1)) + 1;
    return fromEnd < length ? length - fromEnd : 0;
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

/** The matches of a pattern in a subject, one after another: each search goes on where the last
    match ended (a byte further after an empty one, so that the matches run out), and a pattern
    anchored with "^" is tried at its first offset only. Every match tried is charged to the running
    call's budget. Holds nothing with a destructor, so it may live across a call that raises. */
struct MatchSearch
{
    MatchSearch (lua_State* L, ScriptPattern::Memory& memory, std::string_view text, std::string_view pattern,
                 bool anchorable, std::size_t startFrom) noexcept
        : subject (text),
          anchored (anchorable && ! pattern.empty() && pattern.front() == '^'),
          matcher (memory, text.data(), text.size(), pattern.data() + (anchored ? 1 : 0),
                   pattern.size() - (anchored ? 1 : 0), LuaInterpreter::budgetLeft (L)),
          from (startFrom)
    {
    }

    /** Looks for the next match; true with matchStart and matchEnd set, false when there is none. */
    bool next (lua_State* L)
    {
        // What a replacement function ran since the last search has come off the budget.
        matcher.setStepLimit (LuaInterpreter::budgetLeft (L));

        for (auto start = from; start <= subject.size() && ! exhausted; ++start)
        {
            const auto outcome = matcher.matchAt (start);
            settle (L, matcher, outcome);
            exhausted = anchored;

            if (outcome == ScriptPattern::Outcome::matched)
            {
                matchStart = start;
                matchEnd = matcher.getMatchEnd();
                from = matchEnd > start ? matchEnd : matchEnd + 1;
                return true;
            }
        }

        return false;
    }

    std::string_view whole() const noexcept { return subject.substr (matchStart, matchEnd - matchStart); }

    int numCaptures() const noexcept { return matcher.getNumCaptures(); }

    /** How many values a match gives: its captures, or the whole match when it has none. */
    int numValues() const noexcept { return numCaptures() > 0 ? numCaptures() : 1; }

    /** Value index of the last match, in the matcher's terms: its capture, or for a pattern without
        captures the whole match, as capture 0. An index past them is marked missing. */
    ScriptPattern::Capture valueOf (int index) const noexcept
    {
        if (index < numCaptures())
            return matcher.getCapture (index);

        if (index == 0)
            return { matchStart, (std::ptrdiff_t) (matchEnd - matchStart) };

        return { 0, missing };
    }

    /** valueOf()'s mark for a value the match does not have. */
    static constexpr std::ptrdiff_t missing = -3;

    std::string_view subject;
    bool anchored;
    ScriptPattern matcher;
    std::size_t from;
    bool exhausted = false;
    std::size_t matchStart = 0, matchEnd = 0;
};

static_assert (MatchSearch::missing != ScriptPattern::unfinished && MatchSearch::missing != ScriptPattern::position);

// gmatch keeps its search in a userdata, which Lua never destroys and aligns for a pointer.
static_assert (std::is_trivially_destructible_v<MatchSearch> && alignof (MatchSearch) <= alignof (void*));

/** Pushes one value of a match, given as the matcher gives a capture: the subject's bytes it
    covers, or a position as a number. A capture whose ")" the match never reached, and a value
    the match does not have, raise Lua's errors. */
void pushValue (lua_State* L, std::string_view subject, const ScriptPattern::Capture& value)
{
    if (value.length >= 0)
        lua_pushlstring (L, subject.data() + value.start, (std::size_t) value.length);
    else if (value.length == ScriptPattern::position)
        lua_pushinteger (L, (lua_Integer) value.start + 1);
    else
        luaL_error (L, value.length == ScriptPattern::unfinished ? "unfinished capture" : "invalid capture index");
}

/** Pushes values first to first + count - 1 of the search's last match; answers count. */
int pushValues (lua_State* L, const MatchSearch& search, int first, int count)
{
    luaL_checkstack (L, count, "too many captures");

    for (int index = first; index < first + count; ++index)
        pushValue (L, search.subject, search.valueOf (index));

    return count;
}

std::string_view checkString (lua_State* L, int argument)
{
    std::size_t length = 0;
    const char* text = luaL_checklstring (L, argument, &length);
    return { text, length };
}

/** The matchers' memory, which each of the functions has as its first upvalue. */
ScriptPattern::Memory& memoryOf (lua_State* L)
{
    return *static_cast<ScriptPattern::Memory*> (lua_touserdata (L, lua_upvalueindex (1)));
}

/** The search string.find and string.match make: the subject and pattern of their first two
    arguments, from the position of their third. */
MatchSearch searchOfArguments (lua_State* L)
{
    const auto subject = checkString (L, 1);
    const auto pattern = checkString (L, 2);
    return { L, memoryOf (L), subject, pattern, true, startOffset (luaL_optinteger (L, 3, 1), subject.size()) };
}

int pushNil (lua_State* L)
{
    lua_pushnil (L);
    return 1;
}

/** The longest text string.find looks for by its first byte. */
constexpr std::size_t shortText = 64;

/** string.find of a pattern as text, from subject offset from (at most the subject's length). A
    byte of the subject looked at is a step, and so is a byte of the pattern: the search looks as
    far as the budget reaches, and a search that would look further spends it. */
int findText (lua_State* L, std::string_view subject, std::string_view text, std::size_t from)
{
    LuaInterpreter::spend (L, (long) text.size());
    const auto reach = (std::size_t) LuaInterpreter::budgetLeft (L) + text.size();
    const auto looked = subject.substr (from, reach);

    // A short text is looked for by its first byte and compared where that is found (fast, and at
    // most shortText comparisons a byte); a longer one by glibc's memmem, linear in both lengths.
    std::size_t found = std::string_view::npos;

    if (text.size() <= shortText)
        found = looked.find (text);
    else if (const void* at = memmem (looked.data(), looked.size(), text.data(), text.size()); at != nullptr)
        found = (std::size_t) (static_cast<const char*> (at) - looked.data());

    if (found == std::string_view::npos)
    {
        // Past the reach: the budget is spent before the rest of the subject is.
        LuaInterpreter::spend (L, (long) looked.size() + (looked.size() < subject.size() - from ? 1 : 0));
        return pushNil (L);
    }

    const auto offset = from + found;
    LuaInterpreter::spend (L, (long) found);
    lua_pushinteger (L, (lua_Integer) offset + 1);
    lua_pushinteger (L, (lua_Integer) (offset + text.size()));
    return 2;
}

int find (lua_State* L)
{
    auto search = searchOfArguments (L);
    const auto pattern = checkString (L, 2);

    if (search.from <= search.subject.size())
    {
        LuaInterpreter::spend (L, (long) pattern.size());

        if (lua_toboolean (L, 4) || ScriptPattern::isPlainText (pattern.data(), pattern.size()))
            return findText (L, search.subject, pattern, search.from);
    }

    if (! search.next (L))
        return pushNil (L);

    lua_pushinteger (L, (lua_Integer) search.matchStart + 1);
    lua_pushinteger (L, (lua_Integer) search.matchEnd);
    return 2 + pushValues (L, search, 0, search.numCaptures());
}

int match (lua_State* L)
{
    auto search = searchOfArguments (L);
    return search.next (L) ? pushValues (L, search, 0, search.numValues()) : pushNil (L);
}

/** gmatch's iterator: the next match of its search, a userdata it keeps as its upvalue 1 (with the
    subject and the pattern the search reads as upvalues 2 and 3). */
int nextMatch (lua_State* L)
{
    auto& search = *static_cast<MatchSearch*> (lua_touserdata (L, lua_upvalueindex (1)));
    return search.next (L) ? pushValues (L, search, 0, search.numValues()) : 0;
}

int gmatch (lua_State* L)
{
    const auto subject = checkString (L, 1);
    const auto pattern = checkString (L, 2);
    lua_settop (L, 2);

    // A "^" is a character here: anchored, the search could give one match only.
    new (lua_newuserdata (L, sizeof (MatchSearch))) MatchSearch (L, memoryOf (L), subject, pattern, false, 0);
    lua_insert (L, 1);
    lua_pushcclosure (L, LuaInterpreter::guarded<nextMatch>, 3);
    return 1;
}

//==============================================================================
// What string.gsub puts in place of each match is chosen once for the call, by the type of its
// third argument: a step that adds one match's replacement to the result.

using ReplacementStep = void (*) (lua_State*, luaL_Buffer&, const MatchSearch&);

void addWhole (luaL_Buffer& buffer, const MatchSearch& search)
{
    luaL_addlstring (&buffer, search.whole().data(), search.whole().size());
}

/** A string (or a number): its bytes, with "%0" for the whole match, "%1" to "%9" for its values
    and "%%" for a percent sign. Each byte of the replacement read is a step. */
void addExpanded (lua_State* L, luaL_Buffer& buffer, const MatchSearch& search)
{
    std::size_t length = 0;
    const char* text = lua_tolstring (L, 3, &length);
    const char* const end = text + length;
    LuaInterpreter::spend (L, (long) length);

    while (text < end)
    {
        const auto* percent = (const char*) std::memchr (text, '%', (std::size_t) (end - text));
        const char* const runEnd = percent != nullptr ? percent : end;
        luaL_addlstring (&buffer, text, (std::size_t) (runEnd - text));

        if (percent == nullptr)
            return;

        const char code = percent + 1 < end ? percent[1] : 0;
        text = percent + 2;

        if (code == '%')
        {
            luaL_addchar (&buffer, '%');
        }
        else if (code == '0')
        {
            addWhole (buffer, search);
        }
        else if (code >= '1' && code <= '9')
        {
            pushValues (L, search, code - '1', 1);
            luaL_addvalue (&buffer);
        }
        else
        {
            luaL_error (L, "invalid use of '%%' in replacement string");
        }
    }
}

/** Adds the value a table or a function gave for the match, on the stack's top: a string or a
    number is the replacement, false or nil keeps the match as it is, and anything else is
    refused. */
void addGiven (lua_State* L, luaL_Buffer& buffer, const MatchSearch& search)
{
    if (lua_isstring (L, -1))
    {
        luaL_addvalue (&buffer);
        return;
    }

    if (lua_toboolean (L, -1))
        luaL_error (L, "invalid replacement value (a %s)", luaL_typename (L, -1));

    lua_pop (L, 1);
    addWhole (buffer, search);
}

/** A table: what it holds (as indexing it gives, metamethods included) for the first value. */
void addLookedUp (lua_State* L, luaL_Buffer& buffer, const MatchSearch& search)
{
    pushValues (L, search, 0, 1);
    lua_gettable (L, 3);
    addGiven (L, buffer, search);
}

/** A function: its first result, called with every value of the match. */
void addCalled (lua_State* L, luaL_Buffer& buffer, const MatchSearch& search)
{
    lua_pushvalue (L, 3);
    lua_call (L, pushValues (L, search, 0, search.numValues()), 1);
    addGiven (L, buffer, search);
}

/** The step for each type of replacement string.gsub takes. */
const struct
{
    int type;
    ReplacementStep step;
} replacementSteps[] = {
    { LUA_TSTRING, addExpanded },
    { LUA_TNUMBER, addExpanded },
    { LUA_TTABLE, addLookedUp },
    { LUA_TFUNCTION, addCalled },
};

int gsub (lua_State* L)
{
    const auto subject = checkString (L, 1);
    const auto pattern = checkString (L, 2);
    const int type = lua_type (L, 3);
    // A negative count, as a count of no sign, is no limit.
    const auto maxReplacements = (std::size_t) luaL_optinteger (L, 4, (lua_Integer) subject.size() + 1);

    const auto kind = std::find_if (std::begin (replacementSteps), std::end (replacementSteps),
                                    [type] (const auto& candidate) { return candidate.type == type; });
    luaL_argcheck (L, kind != std::end (replacementSteps), 3, "string/function/table expected");
    const ReplacementStep replace = kind->step;

    MatchSearch search (L, memoryOf (L), subject, pattern, true, 0);
    luaL_Buffer buffer;
    luaL_buffinit (L, &buffer);
    std::size_t copied = 0, replaced = 0;

    for (; replaced < maxReplacements && search.next (L); ++replaced)
    {
        luaL_addlstring (&buffer, subject.data() + copied, search.matchStart - copied);
        replace (L, buffer, search);
        copied = search.matchEnd;
    }

    luaL_addlstring (&buffer, subject.data() + copied, subject.size() - copied);
    luaL_pushresult (&buffer);
    lua_pushinteger (L, (lua_Integer) replaced);
    return 2;
}
} // namespace

void ScriptStringMatching::replaceIn (lua_State* L, int stringTable, ScriptPattern::Memory& memory)
{
    const luaL_Reg functions[] = {
        { "find", LuaInterpreter::guarded<find> },
        { "match", LuaInterpreter::guarded<match> },
        { "gmatch", LuaInterpreter::guarded<gmatch> },
        { "gsub", LuaInterpreter::guarded<gsub> },
    };

    // The four functions share the matchers' memory through their upvalue, which no script can
    // reach.
    for (const auto& function : functions)
    {
        lua_pushlightuserdata (L, &memory);
        lua_pushcclosure (L, function.func, 1);
        lua_setfield (L, stringTable, function.name);
    }
}
