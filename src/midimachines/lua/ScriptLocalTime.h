#pragma once

// The os library's time functions as a script has them: os.time, os.date and os.clock, as Lua 5.2
// gives them, but made so that an audio callback may call them, where they take no lock, make no
// system call and allocate nothing outside the script's own memory.
//  - os.time of a date table and os.date find local time in the zone's table of offsets
//    (ScriptTimeZone), read when the interpreter is set up, instead of asking the C library
//    (mktime, localtime_r, gmtime_r and timegm take its time-zone lock, which another thread may
//    hold while it reads a zone file; mktime reads the zone again at each call). The moments are
//    mktime's: a time that the zone skips (a clock put forward) comes out after the skip; a time
//    whose isdst the zone does not have then takes the offset of the nearest span of time where the
//    zone has it, or, in a zone that never has it, one hour's difference. That search looks at each
//    span at most once and is charged to the script's budget, a span an instruction.
//  - os.clock off the audio thread is Lua's (the processor time the program used, a system call);
//    in an audio callback it is the processor time read last off the audio thread (at set-up, by
//    os.clock there, or in the work between blocks) and the time passed since then by the monotonic
//    clock; it never answers less than it did before (ScriptProcessorClock).
// os.time without a table is Lua's own (the system's clock, which the C library reads without a
// system call).
//
// Threads: where the script calls them; install() off the audio thread.

#include <cstdint>
#include <ctime>
#include <optional>

struct lua_State;
class ScriptProcessorClock;
class ScriptTimeZone;

namespace ScriptLocalTime
{
/** The moment the local wall-clock time `wanted` names in zone (its tm_isdst: negative for the
    zone's choice, 0 for standard time, positive for daylight saving time); none when its year is
    out of range. spansLookedAt counts the spans the search for an isdst looked at. Allocates
    nothing and calls nothing of the C library's local time. */
std::optional<std::int64_t> toMoment (const std::tm& wanted, const ScriptTimeZone& zone, long& spansLookedAt) noexcept;

/** The local time of moment in zone (tm_gmtoff, tm_zone and tm_isdst set), or, utc, its UTC
    fields (zone "GMT"); false when its year is out of range. tm_zone then points into zone. */
bool toFields (std::int64_t moment, const ScriptTimeZone& zone, bool utc, std::tm& fields) noexcept;

/** Replaces os.time, os.date and os.clock (the os table at index os), reading the zone TZ names
    now; os.clock answers processorTime's time, which must outlive the interpreter's state. Off the
    audio thread. */
void install (lua_State* L, int os, ScriptProcessorClock& processorTime);
} // namespace ScriptLocalTime
