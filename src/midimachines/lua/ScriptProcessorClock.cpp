/*
 * Keeps a pair of readings, processor time and monotonic time, taken together in refresh(); both
 * ways of answering start from that pair and pass through one running maximum.
 */
#include "midimachines/lua/ScriptProcessorClock.h"

#include "midimachines/lua/LuaInterpreter.h"

#include <algorithm>
#include <ctime>

ScriptProcessorClock::ScriptProcessorClock() noexcept
{
    refresh();
}

void ScriptProcessorClock::refresh() noexcept
{
    readingSeconds = (double) std::clock() / (double) CLOCKS_PER_SEC;
    readAtNs = LuaInterpreter::clockNow();
    estimated = false;
}

double ScriptProcessorClock::read() noexcept
{
    refresh();
    return answer (readingSeconds);
}

double ScriptProcessorClock::estimate() noexcept
{
    estimated = true;
    return answer (readingSeconds + (double) (LuaInterpreter::clockNow() - readAtNs) * 1e-9);
}

double ScriptProcessorClock::answer (double seconds) noexcept
{
    // A reading of 2.0 after an estimate of 2.3 answers 2.3 again.
    lastAnswer = std::max (lastAnswer, seconds);
    return lastAnswer;
}
