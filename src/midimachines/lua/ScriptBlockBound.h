#pragma once

// The clock's bound on a script's callbacks of one block. In live play the script takes its turn of
// the rack's slice of the block as the block begins (ScriptTimeShare; without a rack the whole
// slice), whether or not it then runs; a turn over before it begins keeps the block from calling
// the script, once in a row (its note and control events wait for the next block), and the next
// block's turn is then at least ScriptTimeShare::leastTurnNs(). In an offline render the bound is
// processor time of the render thread (LuaLimits::offlineBlockMs), which only what the instruction
// count cannot see reaches.
//
// Threads: render thread.

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptTimeShare.h"

#include <cstdint>

class ScriptBlockBound
{
public:
    /** As a block of blockMs milliseconds begins (blockMs 0: no clock bound in live play): false
        when the block must go without the script, its turn being over before it began. */
    bool takeTurn (bool offline, double blockMs, ScriptTimeShare* share) noexcept;

    /** When the block's callbacks begin (an offline block's work done): the clock's bound for
        LuaInterpreter::beginBlock(), its moment (0: none) and the processor time (0: the moment
        alone). */
    std::int64_t deadlineNs (const LuaLimits& limits, std::int64_t& processorNs) const noexcept;

    /** When the block began, and its length, in clockNow()'s nanoseconds. */
    std::int64_t startNs() const noexcept { return blockStartNs; }
    std::int64_t lengthNs() const noexcept { return blockLengthNs; }

private:
    bool offline = false;
    std::int64_t blockStartNs = 0, blockLengthNs = 0;
    std::int64_t turnEndNs = 0; // 0: no clock bound
    bool held = false;          // the block before went without the script, its turn over
};
