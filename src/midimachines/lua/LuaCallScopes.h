#pragma once

// The budget a script's call runs on, set up for where it runs and put back as it ends: a call
// off the audio thread (the main chunk, OnStart, OnEnd, the file callbacks, widget values) on one
// call's budget, and a render-thread callback whose allocations are charged to its block's budget.
// LuaInterpreter names them as its own (LuaInterpreter::MessageThreadCall, ChargedAllocations).
//
// Threads: the thread that runs the call, under the script lock.

#include "midimachines/lua/ScriptDeadline.h"

#include <cstddef>

class LuaInterpreter;

/** For its lifetime, calls run on the message thread's budget (one call's limit), bounded
    by the calling thread's processor time as well (LuaLimits::callProcessorMs, counted from
    here); the block's budget and deadline are restored afterwards. */
class LuaMessageThreadCall
{
public:
    explicit LuaMessageThreadCall (LuaInterpreter& owner) noexcept;
    ~LuaMessageThreadCall();

    LuaMessageThreadCall (const LuaMessageThreadCall&) = delete;
    LuaMessageThreadCall& operator= (const LuaMessageThreadCall&) = delete;

private:
    LuaInterpreter& interpreter;
    long savedRemaining;
    bool savedSpent;
    const char* savedMessage;
    bool savedCharging;
    ScriptDeadline savedDeadline;
    std::size_t savedClockCheckBytes;
    bool savedStoppedByClock;
    bool savedMayReady;
    bool savedCollecting;
};

/** For its lifetime (a render-thread callback) what Lua allocates costs the current budget an
    instruction for every LuaInterpreter::bytesPerInstruction bytes. A request the budget cannot pay for is
    refused: the script meets Lua's "not enough memory" (and Lua makes no emergency collection
    first: its collector rests during callbacks), and keeps the budget it had. Without
    mayReady (live play) requests take memory readied before only. */
class LuaChargedAllocations
{
public:
    LuaChargedAllocations (LuaInterpreter& owner, bool mayReady) noexcept;
    ~LuaChargedAllocations();

    LuaChargedAllocations (const LuaChargedAllocations&) = delete;
    LuaChargedAllocations& operator= (const LuaChargedAllocations&) = delete;

private:
    LuaInterpreter& interpreter;
    bool savedCharging;
    bool savedMayReady;
    bool savedInAudioCallback;
};
