#include "midimachines/lua/ScriptLocalTime.h"

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/LuaSandbox.h"

#include <lua.hpp>

#include <algorithm>
#include <cerrno>

namespace
{
/** The local zone's offset from UTC at moment, in seconds, and whether it is daylight saving time
    then; false when the moment has no local time. */
bool offsetAt (std::time_t moment, long& offset, bool& isDaylight) noexcept
{
    std::tm local {};

    if (localtime_r (&moment, &local) == nullptr)
        return false;

    offset = local.tm_gmtoff;
    isDaylight = local.tm_isdst > 0;
    return true;
}

/** How toMoment() looks for the offset of an isdst the moment does not have: by weeks, up to some
    eight and a half years each way, nearest first (as the C library looks). */
constexpr std::time_t searchStep = 601200;
constexpr std::time_t searchReach = 268227000 + searchStep;

/** The daylight saving time the C library assumes where it finds none near: one hour. */
constexpr std::time_t assumedDaylightShift = 3600;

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

    // As Lua's: the moment -1 cannot be told from mktime's failure.
    const auto moment = ScriptLocalTime::toMoment (wanted);

    if (moment && *moment != (std::time_t) -1)
        lua_pushnumber (L, (lua_Number) *moment);
    else
        lua_pushnil (L);

    return 1;
}
} // namespace

std::optional<std::time_t> ScriptLocalTime::toMoment (const std::tm& wanted) noexcept
{
    std::tm fields = wanted;
    fields.tm_isdst = 0;
    errno = 0;
    const std::time_t asUtc = timegm (&fields);

    if (asUtc == (std::time_t) -1 && errno != 0)
        return std::nullopt;

    // The moment is asUtc less the zone's offset at that moment: from the offset at asUtc taken as
    // a moment, at most two steps reach one that agrees with itself. A time the zone skips has
    // none (the offsets before and after the skip alternate): the smaller offset puts it after.
    long offset = 0, next = 0;
    bool inDaylight = false;

    if (! offsetAt (asUtc, offset, inDaylight) || ! offsetAt (asUtc - offset, next, inDaylight))
        return std::nullopt;

    if (next != offset)
    {
        long third = 0;

        if (! offsetAt (asUtc - next, third, inDaylight))
            return std::nullopt;

        offset = third == next ? next : std::min (offset, next);

        if (! offsetAt (asUtc - offset, next, inDaylight))
            return std::nullopt;
    }

    const std::time_t moment = asUtc - offset;

    // An isdst the moment does not have: the offset the zone has with it nearest the moment; in a
    // zone without daylight saving time (tzset's daylight), or none near, one hour's difference.
    const bool wantsDaylight = wanted.tm_isdst > 0;

    if (wanted.tm_isdst >= 0 && inDaylight != wantsDaylight)
    {
        for (std::time_t distance = searchStep; ::daylight != 0 && distance < searchReach; distance += searchStep)
        {
            for (const std::time_t probe : { moment - distance, moment + distance })
            {
                long probeOffset = 0;
                bool probeDaylight = false;

                if (offsetAt (probe, probeOffset, probeDaylight) && probeDaylight == wantsDaylight)
                    return asUtc - probeOffset;
            }
        }

        return moment + (wantsDaylight ? -assumedDaylightShift : assumedDaylightShift);
    }

    return moment;
}

void ScriptLocalTime::install (lua_State* L, int os)
{
    // The zone is read at the first use of the C library's local time (os.date, localtime_r), and
    // again by tzset whenever TZ changed: it is read here, so that in an audio callback it is
    // found read.
    tzset();

    lua_getfield (L, os, "time");
    lua_pushcclosure (L, LuaInterpreter::guarded<timeOfDate>, 1);
    lua_setfield (L, os, "time");
}
