#pragma once

// The work a script's interpreter needs between audio blocks: its collector stepped for what the
// block's callbacks allocated and the collections they asked for, and the memory the next block
// may allocate readied (LuaInterpreter::collectBetweenBlocks(), readyMemory()). In live play the
// collector's thread does it (ScriptCollector), under the script's lock, in the time between the
// end of one block and the start of the next (which the render thread says here as it plays), so
// that the next block, which only tries the lock, finds it free; when the memory readied for the
// blocks runs short it works at once, as a block that goes without the script is better than one
// whose script finds no memory. An offline render does the work on the render thread at the
// start of each block (doOffline()), so that a render comes out the same every time.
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

    /** Offline render, render thread, the lock held: the work, at once and whole. Files the
        collection lets go of are finalized as the caller's site says (ScriptFileAccess). */
    void doOffline();

    /** The work, whole, waiting for the lock. */
    void doWaiting();

    /** Whether work that blocks left is not yet done. Any thread. */
    bool isWaiting() const noexcept { return workWaits.load(); }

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

    juce::CriticalSection& lock;
    LuaInterpreter& interpreter;
    juce::SharedResourcePointer<ScriptCollector> collector;
    bool joined = false;

    std::atomic<std::int64_t> lastBlockStartNs { 0 }, lastBlockEndNs { 0 }, blockPeriodNs { 0 };
    std::atomic<bool> workWaits { false }, memoryRunsShort { false }, offline { false };
};
