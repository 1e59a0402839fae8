#pragma once

// The arguments of one call of a script function, read as the script functions read them: a
// number is a Lua number or a string Lua turns into one (lua_tonumberx), anything else, or an
// argument not given, reads as 0; a whole number is a number truncated toward zero.
//
// Threads: inside the script function's call.

#include <juce_core/juce_core.h>
#include <lua.hpp>

#include <cmath>
#include <optional>

class ScriptArguments
{
public:
    static constexpr int lowestChannel = 1;
    static constexpr int highestChannel = 16;
    static constexpr int highestMidiValue = 127;

    explicit ScriptArguments (lua_State* state)
        : L (state),
          count (lua_gettop (state))
    {
    }

    int size() const noexcept { return count; }

    /** A number, or a string Lua turns into one. */
    bool isNumeric (int index) const
    {
        int isNumber = 0;
        return index <= count && (lua_tonumberx (L, index, &isNumber), isNumber != 0);
    }

    /** The argument's number; 0 when it is absent or not numeric. */
    double number (int index) const
    {
        int isNumber = 0;
        const double value = index <= count ? lua_tonumberx (L, index, &isNumber) : 0.0;
        return isNumber != 0 ? value : 0.0;
    }

    /** The whole number (truncated toward zero) when it lies in [lowest, highest]. */
    std::optional<int> wholeIn (int index, int lowest, int highest) const
    {
        const double whole = std::trunc (number (index));

        if (! (whole >= lowest && whole <= highest))
            return std::nullopt;

        return (int) whole;
    }

    /** The whole number limited to [lowest, highest]; none for NaN. */
    std::optional<int> wholeLimited (int index, int lowest, int highest) const
    {
        const double whole = std::trunc (number (index));

        if (std::isnan (whole))
            return std::nullopt;

        return (int) juce::jlimit ((double) lowest, (double) highest, whole);
    }

    /** A channel: numeric, its whole number 1..16. */
    std::optional<int> channel() const
    {
        return isNumeric (1) ? wholeIn (1, lowestChannel, highestChannel) : std::nullopt;
    }

    /** A key or controller number: its whole number 0..127 when numeric, else 0. */
    std::optional<int> keyOrZero (int index) const
    {
        return isNumeric (index) ? wholeIn (index, 0, highestMidiValue) : std::optional<int> (0);
    }

private:
    lua_State* L;
    int count;
};
