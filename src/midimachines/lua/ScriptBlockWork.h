#pragma once

// The work a script's interpreter needs between audio blocks: its collector stepped for what the
// block's callbacks allocated and the collections they asked for, the memory the next block may
// allocate readied (LuaInterpreter::collectBetweenBlocks(), readyMemory()), and the processor time
// read afresh for os.clock once a callback asked for it (ScriptProcessorClock). In live play the
// collector's thread does it (ScriptCollector), under the script's lock, in the time between the
// end of one block and the start of the next (which the render thread says here as it plays), so
// that the next block, which only tries the lock, finds it free; when the memory readied for the
// blocks runs short it works at once, as a block that goes without the script is better than one
// whose script finds no memory. An offline render does the work on the render thread at the
// start of each block (doOffline()), so that a render comes out the same every time; there the
// collector's steps of one block are bounded by their amount (offlineStepAllowances), not by the
// clock, and what is left waits for the next block, so that collections a callback asks for
// block after block over a large heap cannot hold the render. One step of the collector's may
// take long all the same (the final phase of a cycle, over a weak table whose keys hold each
// other in a chain, goes over the table once for each key it finds alive): offline, the steps
// take at most offlineCollectorNsPerBlock of the render thread's processor time a block on
// average, far more than steps of that amount take over ordinary values, and the blocks after
// steps that took more go without the collector until the time is made up.
//
// Threads: blockBegins() and blockEnds() on the render thread, under the script lock; the
// collector's thread calls workBetweenBlocks(); doWaiting() on any thread but the render thread in
// live play. The render thread's news crosses in atomics.

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptCollector.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

class ScriptBlockWork : private ScriptCollector::Client
{
public:
    /** Joins the collector's thread. The lock is the interpreter's script lock. */
    ScriptBlockWork (juce::CriticalSection& scriptLock, LuaInterpreter& interpreter);

    ~ScriptBlockWork() override;

    /** Leaves the collector's thread, which does not ask again once this returns (before the
        interpreter closes). */
    void leave();

    /** Render thread, the lock held: a block of blockNs nanoseconds began at clockNow()'s `now`. */
    void blockBegins (std::int64_t now, std::int64_t blockNs) noexcept;

    /** Render thread, the lock still held: the block's callbacks are done. */
    void blockEnds() noexcept;

    /** Offline render, render thread, the lock held: the work, at once, the collector's steps as
        far as the bounds above let them go. Files the collection lets go of are finalized as the
        caller's site says (ScriptFileAccess). */
    void doOffline();

    /** The work, whole, waiting for the lock. */
    void doWaiting();

    /** Whether work that blocks left is not yet done. Any thread. */
    bool isWaiting() const noexcept { return workWaits.load(); }

    /** Offline, the collector's steps between two blocks at most make up for what this many
        blocks' callbacks may allocate (LuaInterpreter::blockAllowanceBytes()): what the block
        allocated, at the collector's own pace, and the rest for the collections asked for (a whole
        collection of a heap of some 7 MB at the default limits). */
    static constexpr int offlineStepAllowances = 8;

    /** Offline, the processor time the collector's steps may take a block, on average. */
    static constexpr std::int64_t offlineCollectorNsPerBlock = 4000000;

    /** Whether the host renders offline: the render thread then does the work (doOffline()), and
        the collector's thread leaves it alone. Any thread. */
    void setOffline (bool isOffline) noexcept { offline.store (isOffline); }
    bool isOffline() const noexcept { return offline.load(); }

    ScriptBlockWork (const ScriptBlockWork&) = delete;
    ScriptBlockWork& operator= (const ScriptBlockWork&) = delete;

private:
    /** ScriptCollector::Client: as much of the work as the time before the next block allows. */
    int workBetweenBlocks() override;

    /** Whether the interpreter has work between blocks; the lock held. */
    bool hasWork() const noexcept;

    /** The kilobytes of steps an offline block's work may make. */
    double offlineStepKilobytes() const noexcept;

    /** A fresh reading of the processor time for os.clock, once a callback asked; the lock held. */
    void readProcessorTime() noexcept;

    juce::CriticalSection& lock;
    LuaInterpreter& interpreter;
    juce::SharedResourcePointer<ScriptCollector> collector;
    bool joined = false;

    std::atomic<std::int64_t> lastBlockStartNs { 0 }, lastBlockEndNs { 0 }, blockPeriodNs { 0 };
    std::atomic<bool> workWaits { false }, memoryRunsShort { false }, offline { false };
    std::int64_t collectorDebtNs = 0; // offline: the collector's time over its share, to make up
};
