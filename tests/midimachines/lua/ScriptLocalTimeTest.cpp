// os.time of a date table and os.date, which a script may call in an audio callback and which
// there ask nothing of the C library's local time, give what Lua's own give (the C library's
// mktime and localtime): in zones with and without daylight saving time (one of 30 minutes too),
// and with TZ unset; for dates whose fields lie in and out of their ranges, far from 1970 (before
// a zone's first change, centuries ahead), with isdst absent, false and true, at the times a zone
// skips or passes twice; every conversion os.date takes, and the same errors for a table that
// lacks a field or a conversion Lua refuses. An isdst the zone lacks near the date takes the
// offset of the nearest time the zone has it, found in a short search.

#include "midimachines/lua/ScriptLocalTime.h"
#include "midimachines/lua/ScriptTimeZone.h"
#include "support/LuaComparison.h"
#include "support/TimeZoneVariable.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
const char* const zones[] = { "UTC",           "Europe/Paris", "America/Chicago", "Australia/Lord_Howe", "Asia/Tokyo",
                              "Europe/Berlin", nullptr };

const char* const dates[] = {
    "{ year = 2020, month = 1, day = 1 }",
    "{ year = 2020, month = 7, day = 14, hour = 9, min = 30, sec = 15 }",
    "{ year = 2020, month = 13, day = 1 }",
    "{ year = 2020, month = 3, day = 0, hour = 25, min = -5, sec = 3600 }",
    "{ year = 1900, month = 1, day = 1, hour = 0 }",
    "{ year = 2100, month = 6, day = 30, hour = 23 }",
    "{ year = 1970, month = 1, day = 1, hour = 0 }",
    "{ year = '2020', month = 1.9, day = 2 }",
    "{ year = 2020, month = 1, day = 1, isdst = true }",
    "{ year = 2020, month = 7, day = 1, isdst = false }",
    "{ year = 2020, month = 7, day = 1, isdst = true }",
    // Europe/Paris skips 02:00 to 03:00 on 29 March 2020 and passes 02:00 to 03:00 twice on
    // 25 October; America/Chicago skips 02:00 to 03:00 on 8 March and passes 01:00 to 02:00 twice
    // on 1 November; Australia/Lord_Howe passes 01:30 to 02:00 twice on 5 April and skips 02:00 to
    // 02:30 on 4 October.
    "{ year = 2020, month = 3, day = 29, hour = 2, min = 30 }",
    "{ year = 2020, month = 3, day = 29, hour = 2, min = 30, isdst = false }",
    "{ year = 2020, month = 10, day = 25, hour = 2, min = 30 }",
    "{ year = 2020, month = 11, day = 1, hour = 1, min = 30 }",
    "{ year = 2020, month = 10, day = 25, hour = 2, min = 30, isdst = true }",
    "{ year = 2020, month = 10, day = 25, hour = 2, min = 30, isdst = false }",
    "{ year = 2020, month = 3, day = 8, hour = 2, min = 30 }",
    "{ year = 2020, month = 11, day = 1, hour = 1, min = 30, isdst = true }",
    "{ year = 2020, month = 11, day = 1, hour = 1, min = 30, isdst = false }",
    "{ year = 2020, month = 4, day = 5, hour = 1, min = 45, isdst = true }",
    "{ year = 2020, month = 4, day = 5, hour = 1, min = 45, isdst = false }",
    "{ year = 2020, month = 10, day = 4, hour = 2, min = 15 }",
    "{ year = 1900, month = 1, day = 1, isdst = false }",
    "{ year = 1850, month = 7, day = 1 }",
    "{ year = 2620, month = 7, day = 14, hour = 9 }",
    "{ year = 3001, month = 1, day = 1, isdst = true }",
    "{ year = 2020, month = 1 }",
    "{ month = 1, day = 1 }",
    "{}",
};

/** In every zone, each expression (`prefix` before it) gives what Lua's own library gives. */
template <std::size_t count>
void expectWhatLuaGivesInEveryZone (const char* prefix, const char* const (&expressions)[count])
{
    for (const char* zone : zones)
    {
        const fixtures::TimeZoneVariable variable (zone != nullptr ? std::optional<std::string> (zone) : std::nullopt);
        fixtures::TwoInterpreters both;

        for (const char* expression : expressions)
        {
            const auto call = std::string (prefix) + expression;
            SCOPED_TRACE (::testing::Message() << (zone != nullptr ? zone : "TZ unset") << ": " << call);
            EXPECT_EQ (both.ours (call), both.lua (call));
        }
    }
}
} // namespace

TEST (ScriptLocalTime, ADateTablesMomentIsTheOneLuaGives)
{
    expectWhatLuaGivesInEveryZone ("os.time ", dates);
}

namespace
{
const char* const dateCalls[] = {
    "os.date ('%c', 0)",
    "os.date ('!%c', 1592130615)",
    "os.date ('%Y-%m-%d %H:%M:%S %Z %z', 1592130615)",
    "os.date ('%Y-%m-%d %H:%M:%S %Z %z', 1603587600)",
    "os.date ('%Y-%m-%d %H:%M:%S %Z %z', 1603583999)",
    "os.date ('%Y-%m-%d %H:%M:%S %Z', -2208988800)",
    "os.date ('%Y-%m-%d %H:%M:%S %Z', -5364662400)",
    "os.date ('%Y-%m-%d %H:%M:%S %Z %z', 20000000000)",
    "os.date ('%a %A %b %B %C %d %D %e %F %g %G %h %H %I %j %m %M %n %p %r %R %S %t %T %u %U %V %w %W %x %X %y', "
    "951782400.5)",
    "os.date ('%Ec %EC %Ex %EX %Ey %EY %Od %Oe %OH %OI %Om %OM %OS %Ou %OU %OV %Ow %OW %Oy %%', 1e9)",
    "os.date ('!%Y-%m-%d %H:%M:%S', -62135596800)",
    "os.date ('!%Y-%m-%d %H:%M:%S', 67767976233316800)",
    "os.date ('!%Y', 67768036191676800)",
    "os.date ('%Y', 1e300)",
    "os.date ('%Y', 0 / 0)",
    "os.date ('%Q', 0)",
    "os.date ('%Ez tail', 0)",
    "os.date ('50%', 0)",
    "os.date ('%c', 'x')",
    "os.date (5, 0)",
    "os.date ('*t', 1603587600).hour, os.date ('*t', 1603587600).isdst, os.date ('*t', 1603587600).yday",
    "os.date ('!*t', -1).year, os.date ('!*t', -1).wday, os.date ('!*t', -1).sec",
};
} // namespace

TEST (ScriptLocalTime, ADatesTextAndFieldsAreTheOnesLuaGives)
{
    expectWhatLuaGivesInEveryZone ("", dateCalls);
}

TEST (ScriptLocalTime, TheSearchForAnIsdstTheZoneLacksLooksAtFewSpans)
{
    const fixtures::TimeZoneVariable variable (std::optional<std::string> ("Europe/Berlin"));
    const auto& zone = ScriptTimeZone::forZoneNow();

    struct Case
    {
        int year;
        int isdst;
        long mostSpans;
    };

    // Berlin first kept summer time in 1916; since 1980 it keeps it every year.
    for (const auto& c : { Case { 1900, 1, 2 }, Case { 1950, 1, 4 }, Case { 2020, 1, 1 }, Case { 2020, 0, 0 } })
    {
        SCOPED_TRACE (c.year);
        std::tm wanted {};
        wanted.tm_year = c.year - 1900;
        wanted.tm_mday = 1;
        wanted.tm_isdst = c.isdst;
        long spans = -1;
        ASSERT_TRUE (ScriptLocalTime::toMoment (wanted, zone, spans).has_value());
        EXPECT_LE (spans, c.mostSpans);
    }

    // Where the zone kept no summer time for decades, the nearest summer time's offset (two hours
    // in Berlin) is taken, also before the zone's first change (the C library looks eight years
    // around only, and shifts its answer by an hour otherwise).
    fixtures::TwoInterpreters both;
    const std::int64_t middayUtc1850 = -3771144000; // 1850-07-01 12:00 UTC
    EXPECT_EQ (both.ours ("os.time { year = 1850, month = 7, day = 1, isdst = true }"),
               std::to_string (middayUtc1850 - 7200));
}
