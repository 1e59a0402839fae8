#pragma once

// Sets the TZ variable (or unsets it) for as long as it lives, and puts it back afterwards, each
// time followed by tzset(), so that the C library's local time follows it. A zone name that the
// process has not read last makes the next use of local time read the zone's file.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace fixtures
{
class TimeZoneVariable
{
public:
    /** TZ becomes value; none unsets it. */
    explicit TimeZoneVariable (const std::optional<std::string>& value)
    {
        if (const char* old = std::getenv ("TZ"); old != nullptr)
            previous = old;

        set (value);
    }

    ~TimeZoneVariable() { set (previous); }

    /** A zone other than TZ's value now (for a zone the process has not read last). */
    static std::string otherZone()
    {
        const char* now = std::getenv ("TZ");
        return now != nullptr && std::string (now) == "America/Chicago" ? "Europe/Paris" : "America/Chicago";
    }

    TimeZoneVariable (const TimeZoneVariable&) = delete;
    TimeZoneVariable& operator= (const TimeZoneVariable&) = delete;

private:
    static void set (const std::optional<std::string>& value)
    {
        if (value.has_value())
            setenv ("TZ", value->c_str(), 1);
        else
            unsetenv ("TZ");

        tzset();
    }

    std::optional<std::string> previous;
};
} // namespace fixtures
