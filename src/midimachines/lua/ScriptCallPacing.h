#pragma once

// Which of a block's render-thread calls of a script begin. All callbacks of one block share the
// interpreter's block budget. A call whose event the caller keeps when it is skipped (OnNote,
// OnControl: the machine holds note and control events for the next block) is not begun when it
// would not fit in what the block has left after the block's other calls (as its last call
// showed), nor, once, when the block's share of time is over before it begins (in live play the
// thread may have been held up: the next block brings a fresh share of time; a second time, the
// call runs and the clock stops it). A call that is skipped has not begun: nothing of it is seen.
// Once the block's budget is spent no call begins.
//
// Threads: render thread, under the script lock.

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptReferences.h"

#include <array>

class ScriptCallPacing
{
public:
    explicit ScriptCallPacing (LuaInterpreter& owner) noexcept
        : interpreter (owner)
    {
    }

    /** A block's callbacks begin. */
    void beginBlock() noexcept { callMadeThisBlock = false; }

    /** Whether the callback's call may begin now; `waits`: the caller keeps the event when it is
        skipped. True starts the call's count of cost (ended() stops it). */
    bool mayBegin (ScriptReferences::Callback callback, bool waits) noexcept;

    /** The call that began ended, stopped at its bound or not: a stopped call cost at least what
        it took, and is expected to cost that much next time. */
    void ended (ScriptReferences::Callback callback, bool stopped) noexcept;

    ScriptCallPacing (const ScriptCallPacing&) = delete;
    ScriptCallPacing& operator= (const ScriptCallPacing&) = delete;

private:
    LuaInterpreter& interpreter;
    bool callMadeThisBlock = false;
    bool heldForTheClock = false; // the last waiting event's call was put off: its block's time was over
    long remainingAtBegin = 0;
    std::array<long, ScriptReferences::numCallbacks> expectedCosts {}; // instructions of each callback's last call
};
