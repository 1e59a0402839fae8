#pragma once

// A script that its bounds stop again and again is switched off: from then on none of its
// callbacks is called, and its machine passes its input through, until the script or its patch is
// loaded again (a new machine). Each stop costs its whole bound, which a render pays block after
// block (up to LuaLimits::offlineBlockMs of processor time a block offline) and live play in
// dropouts; a call off the audio thread stopped by its processor time cost seconds.
//  - During play: a script whose callbacks were stopped at their bound (the instruction budget or
//    the clock) in stoppedBlocksToSwitchOff blocks in a row, counting the blocks that called it.
//    The instruction budget stays the rule of an offline render: a script within it is never
//    stopped, and one stopped by its count is stopped at the same blocks every time, so a render
//    comes out the same.
//  - Off the audio thread: a call (OnStart, OnEnd, OnFileLoaded) stopped by its processor time,
//    the bound of the steps the instruction count cannot see, at once. (A main chunk so stopped
//    leaves no script to switch off: it does not load.)
// Switching off is said once, in words for the script's author (notice()), on the console and in
// the log.
//
// Threads: the bookkeeping of play on the render thread under the script lock; switchOffCall() on
// the message thread under the script lock; isOff() on any thread.

#include <atomic>
#include <string>

class ScriptSwitchOff
{
public:
    /** Blocks in a row whose calls were stopped that switch a script off during play. */
    static constexpr int stoppedBlocksToSwitchOff = 16;

    ScriptSwitchOff();

    /** Whether the script is switched off. Any thread. */
    bool isOff() const noexcept { return off.load(); }

    /** Render thread: a block's callbacks begin. */
    void beginBlock() noexcept { calledThisBlock = stoppedThisBlock = false; }

    /** Render thread: a call of the block ended, stopped at its bound or not. */
    void noteCall (bool stopped) noexcept
    {
        calledThisBlock = true;
        stoppedThisBlock = stoppedThisBlock || stopped;
    }

    /** Render thread: the block's callbacks are done. True when that switched the script off (once):
        the caller says notice(). */
    bool endBlock() noexcept;

    /** Message thread: a call of this callback was stopped by its processor time; the script is
        switched off. True when it was not off before: the caller says notice(). */
    bool switchOffCall (const char* callbackName, double processorMs);

    /** The script ended (OnEnd ran): none of its callbacks is called any more, as when it is
        switched off; nothing is said. */
    void end() noexcept { off.store (true); }

    /** What the console and the log say of the switch-off. Allocates nothing. */
    const std::string& notice() const noexcept { return said; }

    ScriptSwitchOff (const ScriptSwitchOff&) = delete;
    ScriptSwitchOff& operator= (const ScriptSwitchOff&) = delete;

private:
    std::atomic<bool> off { false };
    int stoppedInARow = 0;
    bool calledThisBlock = false, stoppedThisBlock = false;
    std::string said; // made off the audio thread
};
