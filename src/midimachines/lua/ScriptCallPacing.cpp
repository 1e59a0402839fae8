/*
 * Decides whether a callback may begin, from the budget left and the cost its last call showed.
 * ended() belongs after a mayBegin() that answered true, as it measures from remainingAtBegin.
 */
#include "midimachines/lua/ScriptCallPacing.h"

#include <algorithm>

bool ScriptCallPacing::mayBegin (ScriptReferences::Callback callback, bool waits) noexcept
{
    const bool firstOfBlock = ! callMadeThisBlock;

    if (interpreter.isBudgetSpent()
        || (waits && ! firstOfBlock && interpreter.getRemaining() < expectedCosts[(size_t) callback]))
        return false;

    if (waits && ! heldForTheClock && interpreter.isPastDeadline())
    {
        heldForTheClock = true;
        return false;
    }

    heldForTheClock = false;
    callMadeThisBlock = true;
    remainingAtBegin = interpreter.getRemaining();
    return true;
}

void ScriptCallPacing::ended (ScriptReferences::Callback callback, bool stopped) noexcept
{
    auto& expectedCost = expectedCosts[(size_t) callback];
    const long cost = remainingAtBegin - interpreter.getRemaining() + LuaInterpreter::hookInterval;
    // A stopped call never lowers the estimate: with 5000 expected and 3000 measured, it stays
    // 5000.
    expectedCost = stopped ? std::max (expectedCost, cost) : cost;
}
