#include "midimachines/lua/ScriptLocalTime.h"

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/LuaSandbox.h"
#include "midimachines/lua/ScriptProcessorClock.h"
#include "midimachines/lua/ScriptTimeZone.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** The hour a zone without daylight saving time is taken to differ by when a script asks for it. */
constexpr std::int64_t assumedDaylightShift = 3600;

/** Seconds of a day's parts. */
constexpr std::int64_t secondsPerDay = 86400, secondsPerHour = 3600, secondsPerMinute = 60;

const ScriptTimeZone& zoneOf (lua_State* L)
{
    return *static_cast<const ScriptTimeZone*> (lua_touserdata (L, lua_upvalueindex (2)));
}

/** A field of the date table as os.time reads it: a number's whole part; fallback when the field
    is absent or no number; an error naming the field when it has no fallback (negative). */
int dateField (lua_State* L, const char* key, int fallback)
{
    lua_getfield (L, 1, key);
    int isNumber = 0;
    const auto value = lua_tointegerx (L, -1, &isNumber);
    lua_pop (L, 1);

    if (isNumber != 0)
        return (int) value;

    if (fallback < 0)
        return luaL_error (L, "field '%s' missing in date table", key);

    return fallback;
}

/** os.time ([table]): Lua's own (upvalue 1) without a table; with one, its moment by toMoment(),
    or nil when it has none. */
int timeOfDate (lua_State* L)
{
    if (lua_isnoneornil (L, 1))
        return LuaSandbox::callOriginal (L);

    luaL_checktype (L, 1, LUA_TTABLE);
    lua_settop (L, 1);

    std::tm wanted {};
    wanted.tm_sec = dateField (L, "sec", 0);
    wanted.tm_min = dateField (L, "min", 0);
    wanted.tm_hour = dateField (L, "hour", 12);
    wanted.tm_mday = dateField (L, "day", -1);
    wanted.tm_mon = dateField (L, "month", -1) - 1;
    wanted.tm_year = dateField (L, "year", -1) - 1900;
    lua_getfield (L, 1, "isdst");
    wanted.tm_isdst = lua_isnil (L, -1) ? -1 : lua_toboolean (L, -1);
    lua_pop (L, 1);

    long spansLookedAt = 0;
    const auto moment = ScriptLocalTime::toMoment (wanted, zoneOf (L), spansLookedAt);

    if (spansLookedAt > 0)
        LuaInterpreter::spend (L, spansLookedAt);

    // As Lua's: the moment -1 cannot be told from mktime's failure.
    if (moment && *moment != -1)
        lua_pushnumber (L, (lua_Number) *moment);
    else
        lua_pushnil (L);

    return 1;
}

//==============================================================================
/** The conversions os.date passes on to strftime, as Lua 5.2 takes them on POSIX systems: a
    letter alone, or one of the letters that may follow E or O. */
constexpr const char* plainConversions = "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%";
constexpr const char* conversionsAfterE = "cCxXyY";
constexpr const char* conversionsAfterO = "deHImMSuUVwWy";

bool isIn (char c, const char* set)
{
    return c != 0 && std::strchr (set, c) != nullptr;
}

/** The length of the conversion at text (just past a '%'): 1 or 2; 0 when it is none. */
int conversionLength (const char* text)
{
    if (text[0] == 'E')
        return isIn (text[1], conversionsAfterE) ? 2 : 0;
    if (text[0] == 'O')
        return isIn (text[1], conversionsAfterO) ? 2 : 0;
    return isIn (text[0], plainConversions) ? 1 : 0;
}

void setField (lua_State* L, const char* key, int value)
{
    lua_pushinteger (L, value);
    lua_setfield (L, -2, key);
}

/** The moment os.date is given: none when it is no time_t (as the C library then finds no date). */
std::optional<std::int64_t> momentArgument (lua_State* L)
{
    if (lua_isnoneornil (L, 2))
        return (std::int64_t) std::time (nullptr);

    const double value = luaL_checknumber (L, 2);

    if (! std::isfinite (value) || std::fabs (value) >= 9.2e18)
        return std::nullopt;

    return (std::int64_t) value;
}

/** os.date ([format [, time]]): Lua's, with the local time of ScriptTimeZone. */
int dateOfMoment (lua_State* L)
{
    const char* format = luaL_optstring (L, 1, "%c");
    const auto moment = momentArgument (L);
    const bool utc = format[0] == '!';

    if (utc)
        ++format;

    std::tm fields {};

    if (! moment || ! ScriptLocalTime::toFields (*moment, zoneOf (L), utc, fields))
    {
        lua_pushnil (L);
        return 1;
    }

    if (std::strcmp (format, "*t") == 0)
    {
        lua_createtable (L, 0, 9);
        setField (L, "sec", fields.tm_sec);
        setField (L, "min", fields.tm_min);
        setField (L, "hour", fields.tm_hour);
        setField (L, "day", fields.tm_mday);
        setField (L, "month", fields.tm_mon + 1);
        setField (L, "year", fields.tm_year + 1900);
        setField (L, "wday", fields.tm_wday + 1);
        setField (L, "yday", fields.tm_yday + 1);
        lua_pushboolean (L, fields.tm_isdst);
        lua_setfield (L, -2, "isdst");
        return 1;
    }

    luaL_Buffer text;
    luaL_buffinit (L, &text);

    for (const char* at = format; *at != 0;)
    {
        if (*at != '%')
        {
            luaL_addchar (&text, *at++);
            continue;
        }

        const int length = conversionLength (at + 1);

        if (length == 0)
            return luaL_argerror (L, 1, lua_pushfstring (L, "invalid conversion specifier '%s'", at));

        char conversion[4] = "%";
        std::memcpy (conversion + 1, at + 1, (std::size_t) length);
        char written[256];
        const auto size = std::strftime (written, sizeof (written), conversion, &fields);
        luaL_addlstring (&text, written, size);
        at += 1 + length;
    }

    luaL_pushresult (&text);
    return 1;
}

//==============================================================================
/** os.clock (): see the header. The clock is upvalue 1, a light userdata. */
int processorClock (lua_State* L)
{
    auto& clock = *static_cast<ScriptProcessorClock*> (lua_touserdata (L, lua_upvalueindex (1)));
    lua_pushnumber (L, (lua_Number) (LuaInterpreter::isInAudioCallback (L) ? clock.estimate() : clock.read()));
    return 1;
}
} // namespace

std::optional<std::int64_t> ScriptLocalTime::toMoment (const std::tm& wanted, const ScriptTimeZone& zone,
                                                       long& spansLookedAt) noexcept
{
    spansLookedAt = 0;

    // The wall-clock time as a count of seconds as if it were UTC; its fields may lie out of their
    // ranges (month 13, day 0, second 3600) and count on into the next or back into the last.
    const auto asUtc = CivilTime::daysToMonth (wanted.tm_year + 1900LL, wanted.tm_mon) * secondsPerDay
                       + (wanted.tm_mday - 1LL) * secondsPerDay + wanted.tm_hour * secondsPerHour
                       + wanted.tm_min * secondsPerMinute + wanted.tm_sec;

    if (std::tm check {}; ! CivilTime::fieldsOf (asUtc, check))
        return std::nullopt;

    // Past the zone's table, the same time 400 years back (where the zone keeps the same rule).
    const auto shift = zone.cyclesBack (asUtc) * ScriptTimeZone::cycleSeconds;
    const auto wall = asUtc - shift;
    const auto offsetAt = [&] (std::int64_t moment) { return zone.spanAt (moment).offset; };

    // The moment is wall less the zone's offset at that moment: from the offset at wall taken as
    // a moment, at most two steps reach one that agrees with itself. A time the zone skips has
    // none (the offsets before and after the skip alternate): the smaller offset puts it after.
    long offset = offsetAt (wall);
    long next = offsetAt (wall - offset);

    if (next != offset)
    {
        const long third = offsetAt (wall - next);
        offset = third == next ? next : std::min (offset, next);
    }

    const auto moment = wall - offset;
    const auto index = zone.indexAt (moment);
    const bool wantsDaylight = wanted.tm_isdst > 0;

    if (wanted.tm_isdst < 0 || zone.getSpans()[index].daylight == wantsDaylight)
        return moment + shift;

    // An isdst the moment does not have: the offset of the nearest span that has it, looking
    // outward on both sides, nearer first; in a zone that never has it, an hour's difference.
    if (wantsDaylight && ! zone.hasDaylight())
        return moment + shift - assumedDaylightShift;

    const auto& spans = zone.getSpans();
    auto below = (std::ptrdiff_t) index - 1;
    auto above = (std::ptrdiff_t) index + 1;
    const auto count = (std::ptrdiff_t) spans.size();

    while (below >= 0 || above < count)
    {
        ++spansLookedAt;

        // How far each side's next span lies from the moment: the end of the one below, the
        // start of the one above.
        const bool takeBelow =
            above >= count
            || (below >= 0
                && moment - spans[(std::size_t) below + 1].start <= spans[(std::size_t) above].start - moment);
        const auto candidate = takeBelow ? below-- : above++;

        if (spans[(std::size_t) candidate].daylight == wantsDaylight)
            return wall - spans[(std::size_t) candidate].offset + shift;
    }

    return moment + shift + (wantsDaylight ? -assumedDaylightShift : assumedDaylightShift);
}

bool ScriptLocalTime::toFields (std::int64_t moment, const ScriptTimeZone& zone, bool utc, std::tm& fields) noexcept
{
    if (utc)
    {
        if (! CivilTime::fieldsOf (moment, fields))
            return false;

        fields.tm_isdst = 0;
        fields.tm_gmtoff = 0;
        fields.tm_zone = "GMT";
        return true;
    }

    const auto& span = zone.spanAt (moment);

    if (moment > 0 && span.offset > 0 && moment > std::numeric_limits<std::int64_t>::max() - span.offset)
        return false;

    if (! CivilTime::fieldsOf (moment + span.offset, fields))
        return false;

    fields.tm_isdst = span.daylight ? 1 : 0;
    fields.tm_gmtoff = span.offset;
    fields.tm_zone = span.name.data();
    return true;
}

void ScriptLocalTime::install (lua_State* L, int os, ScriptProcessorClock& processorTime)
{
    // Read here, off the audio thread, so that a callback finds the zone read.
    auto& zone = ScriptTimeZone::forZoneNow();

    lua_getfield (L, os, "time");
    lua_pushlightuserdata (L, const_cast<ScriptTimeZone*> (&zone));
    lua_pushcclosure (L, LuaInterpreter::guarded<timeOfDate>, 2);
    lua_setfield (L, os, "time");

    lua_pushnil (L);
    lua_pushlightuserdata (L, const_cast<ScriptTimeZone*> (&zone));
    lua_pushcclosure (L, LuaInterpreter::guarded<dateOfMoment>, 2);
    lua_setfield (L, os, "date");

    lua_pushlightuserdata (L, &processorTime);
    lua_pushcclosure (L, LuaInterpreter::guarded<processorClock>, 1);
    lua_setfield (L, os, "clock");
}
