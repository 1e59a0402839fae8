#pragma once

// The process's local time zone as a script's os.time and os.date see it: a table of the spans of
// time over which the zone keeps one offset from UTC (with its daylight saving flag and its
// abbreviation), read once per zone, off the audio thread, by asking the C library's localtime_r
// about moments a few days apart and narrowing each change down to its second. Afterwards a
// moment's local time, and a wall-clock time's moment, are found in the table alone: no call
// into the C library's local time, which takes a lock that another thread of the host may hold
// while it reads a zone file, and no system call.
//
// The table covers the years fromYear to toYear. Before them the zone keeps its first offset (the
// local mean time the zone database starts with). Past the changes a zone lists one by one (a few
// decades ahead of today), it follows a yearly rule; the civil calendar repeats itself every 400
// years, and so does such a rule: a moment after the table is looked up as many 400-year cycles
// earlier as bring it into the table's last 400 years, which all lie past the listed changes. An
// offset the zone kept for less than sampleStepSeconds may go unseen.
//
// Threads: forZoneNow() on any thread but the audio thread (it may read the zone's file); a zone
// once made is never changed or freed, and its lookups may run on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

class ScriptTimeZone
{
public:
    /** A stretch of time with one offset: from its start to the next span's. */
    struct Span
    {
        std::int64_t start = 0; // seconds since 1970 (UTC); the first span reaches back for ever
        long offset = 0;        // seconds east of UTC
        bool daylight = false;
        std::array<char, 16> name {}; // the abbreviation ("CET"), zero-ended
    };

    static constexpr int fromYear = 1800;
    static constexpr int toYear = 2500; // the table's last 400 years end here
    static constexpr std::int64_t sampleStepSeconds = 3 * 86400;

    /** Seconds in 400 years of the civil calendar (146097 days, a whole number of weeks). */
    static constexpr std::int64_t cycleSeconds = 146097LL * 86400;

    /** The zone the TZ variable names now (the system's when it is unset), made the first time
        the process meets it. Never the audio thread. */
    static const ScriptTimeZone& forZoneNow();

    /** A zone made of given spans (sorted by start), for tests. */
    explicit ScriptTimeZone (std::vector<Span> spans);

    /** The span that holds moment, and its index in getSpans(). */
    const Span& spanAt (std::int64_t moment) const noexcept { return spans[indexAt (moment)]; }
    std::size_t indexAt (std::int64_t moment) const noexcept;

    const std::vector<Span>& getSpans() const noexcept { return spans; }

    /** Whether any span of the zone is daylight saving time. */
    bool hasDaylight() const noexcept { return daylightSpans > 0; }

    /** The table's end, and how a moment at or after it is brought within the table. */
    std::int64_t tableEnd() const noexcept { return end; }
    std::int64_t cyclesBack (std::int64_t moment) const noexcept;

    ScriptTimeZone (const ScriptTimeZone&) = delete;
    ScriptTimeZone& operator= (const ScriptTimeZone&) = delete;

private:
    std::vector<Span> spans;
    std::int64_t end = 0;
    std::size_t daylightSpans = 0;
};

namespace CivilTime
{
/** Days from 1970-01-01 to the first of a month of the proleptic Gregorian calendar (month 0 to
    11; other months count on into the years around). */
std::int64_t daysToMonth (std::int64_t year, std::int64_t month) noexcept;

/** The calendar fields of a count of seconds from 1970 taken as a wall-clock time (tm_year from
    1900, tm_mon from 0, tm_wday from Sunday, tm_yday from 0); false when its year is no int. The
    zone fields (isdst, gmtoff, zone) are left to the caller. */
bool fieldsOf (std::int64_t wallSeconds, std::tm& fields) noexcept;
} // namespace CivilTime
