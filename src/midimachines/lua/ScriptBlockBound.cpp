/*
 * Sets the clock's limit for a block's script callbacks. takeTurn() comes first, as it stores the
 * mode and the turn's end that deadlineNs() reads; offline, the deadline is instead counted from
 * the moment deadlineNs() is called.
 */
#include "midimachines/lua/ScriptBlockBound.h"

#include <algorithm>

bool ScriptBlockBound::takeTurn (bool isOffline, double blockMs, ScriptTimeShare* share) noexcept
{
    offline = isOffline;
    blockStartNs = LuaInterpreter::clockNow();
    blockLengthNs = (std::int64_t) (std::max (blockMs, 0.0) * 1.0e6);
    turnEndNs = 0;

    if (offline || blockLengthNs == 0)
        return true;

    const auto turn =
        share != nullptr ? share->takeTurn (blockStartNs) : ScriptTimeShare::alone (blockStartNs, blockLengthNs);

    if (turn.over && ! held)
    {
        held = true;
        return false;
    }

    held = false;
    // A turn that is over for the second time in a row goes ahead with the least turn, counted
    // from this block's start.
    turnEndNs = turn.over ? blockStartNs + share->leastTurnNs() : turn.endNs;
    return true;
}

std::int64_t ScriptBlockBound::deadlineNs (const LuaLimits& limits, std::int64_t& processorNs) const noexcept
{
    processorNs = 0;

    if (! offline)
        return turnEndNs;

    // The instruction budget is the rule; the processor time bounds only what it cannot see.
    processorNs = (std::int64_t) (std::max (limits.offlineBlockMs, 0.0) * 1.0e6);
    return processorNs > 0 ? LuaInterpreter::clockNow() + processorNs : 0;
}
