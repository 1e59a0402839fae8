#pragma once

// os.time of a date table, as Lua 5.2 gives it, without the C library's mktime: mktime reads the
// system's time zone again at every call (with TZ unset it looks at /etc/localtime each time,
// and takes memory from the heap), which must not happen in an audio callback. The table's
// wall-clock time is made a count of seconds as if it were UTC (timegm, which also brings fields
// out of their ranges into them, as mktime does), and the zone's offset at that moment is then
// taken from localtime_r, which uses the zone the interpreter's set-up read (tzset). The moments
// are mktime's: a time that the zone skips (a clock put forward) comes out after the skip; a time
// whose isdst the zone does not have then takes the offset the zone has with that isdst nearest
// it, or, in a zone without daylight saving time, one hour's difference.
//
// Threads: where the script calls it; the zone is the process's, read once at set-up.

#include <ctime>
#include <optional>

struct lua_State;

namespace ScriptLocalTime
{
/** The moment the local wall-clock time `wanted` names (its tm_isdst: negative for the zone's
    choice, 0 for standard time, positive for daylight saving time); none when it is out of range.
    Allocates nothing and reads no file. */
std::optional<std::time_t> toMoment (const std::tm& wanted) noexcept;

/** Replaces os.time (the os table at index os): a date table goes through toMoment(); a call
    without one is Lua's own. */
void install (lua_State* L, int os);
} // namespace ScriptLocalTime
