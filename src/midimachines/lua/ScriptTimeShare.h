#pragma once

// The time of an audio block that the scripts of a rack's MIDI machines may take in live play:
// together, one slice of the block (rackShare of its duration, from the moment the rack's machines
// begin), which the player hands to the machines whose scripts run, in the order it runs them.
// Each takes its turn as it begins: the turn ends at the end of the slice less a reserve for each
// script still to come (half the slice shared among the block's scripts), so that what a script
// leaves is there for the later ones, and a script that runs long leaves the later ones their
// reserve. A script whose turn is over before it begins (the earlier ones ran past theirs, with a
// step the clock cannot cut) goes without its calls for that block, once: its note and control
// events wait for the next block (LuaAPI), where it has at least leastTurnNs() whatever is left.
// A machine played without a rack (a test, a machine alone) has the whole slice.
//
// An offline render does not share the block: there the instruction count is the rule, and the
// processor time bounds each script's block of its own (LuaLimits::offlineBlockMs).
//
// Threads: render thread; allocates nothing, takes no lock.

#include <cstdint>

class ScriptTimeShare
{
public:
    /** The share of a block's duration the rack's scripts take together. */
    static constexpr double rackShare = 0.2;

    /** Render thread: the rack's machines begin a block of blockNs at clockNow()'s nowNs, with
        `scripts` machines whose scripts may run. */
    void beginBlock (std::int64_t nowNs, std::int64_t blockNs, int scripts) noexcept;

    struct Turn
    {
        std::int64_t endNs; // clockNow()'s time at which the script's calls of the block end
        bool over;          // the turn ended before it began
    };

    /** Render thread: the next script's turn, taken as it begins at nowNs. */
    Turn takeTurn (std::int64_t nowNs) noexcept;

    /** The turn of a script whose turn was over in the block before. */
    std::int64_t leastTurnNs() const noexcept { return reserveNs; }

    /** The turn of a machine's script played without a rack: the whole slice of its block. */
    static Turn alone (std::int64_t nowNs, std::int64_t blockNs) noexcept;

private:
    std::int64_t sliceEndNs = 0, reserveNs = 0;
    int turnsLeft = 0;
};
