// os.time of a date table, which a script may call in an audio callback and which there reads no
// time zone file, gives the moment Lua's own gives (the C library's mktime): in zones with and
// without daylight saving time (one of 30 minutes too), and with TZ unset; for dates whose fields
// lie in and out of their ranges, far from 1970, with isdst absent, false and true, at the times a
// zone skips or passes twice; and the same errors for a table that lacks a field.

#include "support/LuaComparison.h"
#include "support/TimeZoneVariable.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
const char* const zones[] = { "UTC", "Europe/Paris", "America/Chicago", "Australia/Lord_Howe", "Asia/Tokyo", nullptr };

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
    "{ year = 2020, month = 1 }",
    "{ month = 1, day = 1 }",
    "{}",
};
} // namespace

TEST (ScriptLocalTime, ADateTablesMomentIsTheOneLuaGives)
{
    for (const char* zone : zones)
    {
        const fixtures::TimeZoneVariable variable (zone != nullptr ? std::optional<std::string> (zone) : std::nullopt);
        fixtures::TwoInterpreters both;

        for (const char* date : dates)
        {
            SCOPED_TRACE (::testing::Message() << (zone != nullptr ? zone : "TZ unset") << ": " << date);
            const auto expression = std::string ("os.time ") + date;
            EXPECT_EQ (both.ours (expression), both.lua (expression));
        }
    }
}
