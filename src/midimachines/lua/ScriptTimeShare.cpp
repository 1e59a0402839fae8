#include "midimachines/lua/ScriptTimeShare.h"

#include <algorithm>

namespace
{
std::int64_t sliceOf (std::int64_t blockNs) noexcept
{
    return std::max<std::int64_t> (
        1, (std::int64_t) ((double) std::max<std::int64_t> (blockNs, 0) * ScriptTimeShare::rackShare));
}
} // namespace

void ScriptTimeShare::beginBlock (std::int64_t nowNs, std::int64_t blockNs, int scripts) noexcept
{
    const auto slice = sliceOf (blockNs);
    sliceEndNs = nowNs + slice;
    turnsLeft = std::max (scripts, 1);

    // Half the slice is kept back for the scripts still to come, in equal parts.
    reserveNs = std::max<std::int64_t> (1, slice / (2 * turnsLeft));
}

ScriptTimeShare::Turn ScriptTimeShare::takeTurn (std::int64_t nowNs) noexcept
{
    // A machine the count at the block's start left out (a script loaded meanwhile) takes a turn
    // without a reserve behind it.
    turnsLeft = std::max (turnsLeft - 1, 0);
    const auto endNs = sliceEndNs - reserveNs * turnsLeft;
    return { endNs, endNs <= nowNs };
}

ScriptTimeShare::Turn ScriptTimeShare::alone (std::int64_t nowNs, std::int64_t blockNs) noexcept
{
    return { nowNs + sliceOf (blockNs), false };
}
