#include "midimachines/lua/ScriptTimeZone.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace
{
std::int64_t floorDivide (std::int64_t value, std::int64_t divisor) noexcept
{
    const auto quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

bool isLeapYear (std::int64_t year) noexcept
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

/** Leap days in the years 1 to year (fewer for a year before 1). */
std::int64_t leapDaysThrough (std::int64_t year) noexcept
{
    return floorDivide (year, 4) - floorDivide (year, 100) + floorDivide (year, 400);
}

/** Days from 1970-01-01 to the first of January of year. */
std::int64_t daysToYear (std::int64_t year) noexcept
{
    return 365 * (year - 1970) + leapDaysThrough (year - 1) - leapDaysThrough (1969);
}

/** Days of a common year before the first of each month. */
constexpr int daysBeforeMonth[12] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };

/** What localtime_r says of a moment, as a span would keep it; false when it says nothing. */
bool probe (std::int64_t moment, ScriptTimeZone::Span& span) noexcept
{
    const auto asTime = (std::time_t) moment;
    std::tm local {};

    if (localtime_r (&asTime, &local) == nullptr)
        return false;

    span.start = moment;
    span.offset = local.tm_gmtoff;
    span.daylight = local.tm_isdst > 0;
    span.name = {};

    if (local.tm_zone != nullptr)
        std::strncpy (span.name.data(), local.tm_zone, span.name.size() - 1);

    return true;
}

bool sameRule (const ScriptTimeZone::Span& a, const ScriptTimeZone::Span& b) noexcept
{
    return a.offset == b.offset && a.daylight == b.daylight && a.name == b.name;
}

/** The zone's spans over the table's years, from probes sampleStepSeconds apart: where two
    neighbouring probes differ, the change is narrowed down to its second (and any further change
    between them after it too). */
std::vector<ScriptTimeZone::Span> readSpans()
{
    const auto first = CivilTime::daysToMonth (ScriptTimeZone::fromYear, 0) * 86400;
    const auto last = CivilTime::daysToMonth (ScriptTimeZone::toYear, 0) * 86400;
    std::vector<ScriptTimeZone::Span> spans;
    ScriptTimeZone::Span current;

    if (! probe (first, current))
    {
        current = {};
        std::strncpy (current.name.data(), "UTC", current.name.size() - 1);
    }

    current.start = std::numeric_limits<std::int64_t>::min();
    spans.push_back (current);

    for (auto before = first; before < last;)
    {
        const auto after = std::min (before + ScriptTimeZone::sampleStepSeconds, last);
        ScriptTimeZone::Span later;

        if (! probe (after, later) || sameRule (later, spans.back()))
        {
            before = after;
            continue;
        }

        // Somewhere in (before, after] the rule changes: the earliest second it differs at.
        auto low = before, high = after;

        while (high - low > 1)
        {
            const auto middle = low + (high - low) / 2;
            ScriptTimeZone::Span there;

            if (probe (middle, there) && ! sameRule (there, spans.back()))
                high = middle;
            else
                low = middle;
        }

        ScriptTimeZone::Span changed;
        if (! probe (high, changed))
            changed = later;

        changed.start = high;
        spans.push_back (changed);
        before = high;
    }

    return spans;
}
} // namespace

//==============================================================================
std::int64_t CivilTime::daysToMonth (std::int64_t year, std::int64_t month) noexcept
{
    year += floorDivide (month, 12);
    month -= floorDivide (month, 12) * 12;
    return daysToYear (year) + daysBeforeMonth[month] + (month >= 2 && isLeapYear (year) ? 1 : 0);
}

bool CivilTime::fieldsOf (std::int64_t wallSeconds, std::tm& fields) noexcept
{
    const auto days = floorDivide (wallSeconds, 86400);
    const auto seconds = wallSeconds - days * 86400;

    // An estimate by the mean year, then put right by the year's true start.
    auto year = 1970 + floorDivide (days * 400, 146097);

    while (daysToYear (year) > days)
        --year;
    while (daysToYear (year + 1) <= days)
        ++year;

    if (year - 1900 < std::numeric_limits<int>::min() || year - 1900 > std::numeric_limits<int>::max())
        return false;

    const auto dayOfYear = (int) (days - daysToYear (year));
    const int leap = isLeapYear (year) ? 1 : 0;
    int month = 11;

    while (month > 0 && dayOfYear < daysBeforeMonth[month] + (month >= 2 ? leap : 0))
        --month;

    fields.tm_year = (int) (year - 1900);
    fields.tm_mon = month;
    fields.tm_mday = dayOfYear - daysBeforeMonth[month] - (month >= 2 ? leap : 0) + 1;
    fields.tm_yday = dayOfYear;
    fields.tm_wday = (int) (days - floorDivide (days + 4, 7) * 7 + 4); // 1970-01-01 was a Thursday
    fields.tm_hour = (int) (seconds / 3600);
    fields.tm_min = (int) (seconds / 60 % 60);
    fields.tm_sec = (int) (seconds % 60);
    return true;
}

//==============================================================================
ScriptTimeZone::ScriptTimeZone (std::vector<Span> made)
    : spans (std::move (made)),
      end (CivilTime::daysToMonth (toYear, 0) * 86400)
{
    if (spans.empty())
        spans.push_back ({});

    spans.front().start = std::numeric_limits<std::int64_t>::min();
    daylightSpans = (std::size_t) std::count_if (spans.begin(), spans.end(), [] (const Span& s) { return s.daylight; });
}

const ScriptTimeZone& ScriptTimeZone::forZoneNow()
{
    static std::mutex lock;
    static std::vector<std::pair<std::string, std::unique_ptr<ScriptTimeZone>>> made;

    const char* variable = std::getenv ("TZ");
    const std::string key = variable != nullptr ? std::string ("=") + variable : std::string();

    const std::scoped_lock sl (lock);

    for (const auto& [zoneKey, zone] : made)
        if (zoneKey == key)
            return *zone;

    // The C library's local time follows TZ only once tzset() has read it again.
    tzset();
    made.emplace_back (key, std::make_unique<ScriptTimeZone> (readSpans()));
    return *made.back().second;
}

std::int64_t ScriptTimeZone::cyclesBack (std::int64_t moment) const noexcept
{
    return moment < end ? 0 : floorDivide (moment - end, cycleSeconds) + 1;
}

std::size_t ScriptTimeZone::indexAt (std::int64_t moment) const noexcept
{
    moment -= cyclesBack (moment) * cycleSeconds;
    const auto after = std::upper_bound (spans.begin(), spans.end(), moment,
                                         [] (std::int64_t m, const Span& s) { return m < s.start; });
    return (std::size_t) std::max<std::ptrdiff_t> (after - spans.begin() - 1, 0);
}
