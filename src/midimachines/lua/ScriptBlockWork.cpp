#include "midimachines/lua/ScriptBlockWork.h"

#include <algorithm>

namespace
{
constexpr std::int64_t idleSliceNs = 5000000; // the work's time at once while no block plays
} // namespace

ScriptBlockWork::ScriptBlockWork (juce::CriticalSection& scriptLock, LuaInterpreter& owner)
    : lock (scriptLock),
      interpreter (owner)
{
    collector->join (*this);
    joined = true;
}

ScriptBlockWork::~ScriptBlockWork()
{
    leave();
}

void ScriptBlockWork::leave()
{
    if (joined)
        collector->leave (*this);

    joined = false;
}

void ScriptBlockWork::blockBegins (std::int64_t now, std::int64_t blockNs) noexcept
{
    lastBlockStartNs.store (now);
    blockPeriodNs.store (blockNs);
}

void ScriptBlockWork::blockEnds() noexcept
{
    if (isOffline())
        return;

    workWaits.store (hasWork());
    memoryRunsShort.store (interpreter.getPool().readyBytesAhead() < interpreter.blockAllowanceBytes() / 2);
    lastBlockEndNs.store (LuaInterpreter::clockNow());
}

bool ScriptBlockWork::hasWork() const noexcept
{
    return interpreter.hasCollectionWork() || interpreter.getProcessorClock().wantsReading()
           || interpreter.getPool().readyBytesAhead() < interpreter.blockAllowanceBytes();
}

double ScriptBlockWork::offlineStepKilobytes() const noexcept
{
    return (double) (offlineStepAllowances * interpreter.blockAllowanceBytes()) / 1024.0;
}

void ScriptBlockWork::doOffline()
{
    // Steps whose time is over the blocks' share are paid for by the blocks after them, which go
    // without the collector meanwhile.
    if (collectorDebtNs > 0)
    {
        collectorDebtNs = std::max<std::int64_t> (0, collectorDebtNs - offlineCollectorNsPerBlock);
    }
    else if (interpreter.hasCollectionWork())
    {
        const auto started = LuaInterpreter::threadProcessorNow();
        interpreter.collectBetweenBlocks (0, true, offlineStepKilobytes());
        collectorDebtNs = LuaInterpreter::threadProcessorNow() - started - offlineCollectorNsPerBlock;
    }

    interpreter.readyMemory();
    readProcessorTime();
}

void ScriptBlockWork::doWaiting()
{
    const juce::ScopedLock sl (lock);
    interpreter.collectBetweenBlocks (0, true);
    interpreter.readyMemory();
    readProcessorTime();
    workWaits.store (false);
}

void ScriptBlockWork::readProcessorTime() noexcept
{
    if (! interpreter.wasCutOff() && interpreter.getProcessorClock().wantsReading())
        interpreter.getProcessorClock().refresh();
}

int ScriptBlockWork::workBetweenBlocks()
{
    if (isOffline())
        return ScriptCollector::idleWaitMs;

    // Blocks are played: the work fits between the end of one and (with room to spare) the start
    // of the next, so that the next block finds the lock free; the thread looks a few times a
    // block. Without blocks it takes its time.
    const auto now = LuaInterpreter::clockNow();
    const auto period = blockPeriodNs.load();
    const auto started = lastBlockStartNs.load();
    const bool playing = period > 0 && now - started < 20 * period;
    const int soon = std::max (1, (int) (period / 4000000));

    if (! workWaits.load())
        return playing ? soon : ScriptCollector::idleWaitMs;

    std::int64_t until = now + idleSliceNs;

    if (playing && now - started < period)
    {
        until = started + period - period / 4;

        // The block plays, or it is too late in this one: soon after the next, unless the memory
        // readied for the blocks runs short.
        if (now >= until || lastBlockEndNs.load() < started)
        {
            if (! memoryRunsShort.load())
                return soon;

            until = now + period / 8;
        }
    }
    else if (playing)
    {
        // The next block is late: a little at a time, as it may come at any moment.
        until = now + period / 4;
    }

    if (! lock.tryEnter())
        return 1;

    const bool left = interpreter.collectBetweenBlocks (until, true);
    interpreter.readyMemory();
    readProcessorTime();
    const bool waits = left || hasWork();
    workWaits.store (waits);
    memoryRunsShort.store (false);
    lock.exit();

    return waits || playing ? soon : ScriptCollector::idleWaitMs;
}
