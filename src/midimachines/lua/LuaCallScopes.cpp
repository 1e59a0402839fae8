#include "midimachines/lua/LuaCallScopes.h"

#include "midimachines/lua/LuaInterpreter.h"

#include <algorithm>
#include <cstdint>

LuaMessageThreadCall::LuaMessageThreadCall (LuaInterpreter& owner) noexcept
    : interpreter (owner),
      savedRemaining (owner.remaining),
      savedSpent (owner.spent),
      savedMessage (owner.spentMessage),
      savedCharging (owner.chargingAllocations),
      savedDeadline (owner.deadline),
      savedClockCheckBytes (owner.clockCheckBytes),
      savedStoppedByClock (owner.stoppedByClock),
      savedMayReady (owner.pool->mayReadyMemory())
{
    // The instruction budget is the rule; the processor time bounds only what it cannot see. The
    // deadline on the clock is passed first, and the time the thread waited is given back there.
    const auto processorNs = (std::int64_t) (std::max (interpreter.limits.callProcessorMs, 0.0) * 1.0e6);
    interpreter.deadline.set (processorNs > 0 ? ScriptDeadline::clockNow() + processorNs : 0, processorNs);
    interpreter.clockCheckBytes = LuaInterpreter::callBytesReadBetweenClockChecks;
    interpreter.stoppedByClock = false;
    interpreter.renewBudget (interpreter.limits.callInstructions, interpreter.callMessage.c_str());
    interpreter.chargingAllocations = false;
    interpreter.pool->setMayReady (true);
    savedCollecting = interpreter.runCollector (interpreter.collection.isWanted());

    if (interpreter.collection.isWanted())
        interpreter.collection.noteCollectorRan();
}

LuaMessageThreadCall::~LuaMessageThreadCall()
{
    interpreter.runCollector (savedCollecting);

    // What the call took of the memory readied for the render thread is readied again.
    if (! savedMayReady)
        interpreter.readyMemory();

    interpreter.pool->setMayReady (savedMayReady);
    interpreter.deadline = savedDeadline;
    interpreter.clockCheckBytes = savedClockCheckBytes;
    interpreter.stoppedByClock = savedStoppedByClock;
    interpreter.renewBudget (savedRemaining, savedMessage);
    interpreter.spent = savedSpent;
    interpreter.chargingAllocations = savedCharging;
}

LuaChargedAllocations::LuaChargedAllocations (LuaInterpreter& owner, bool mayReady) noexcept
    : interpreter (owner),
      savedCharging (owner.chargingAllocations),
      savedMayReady (owner.pool->mayReadyMemory()),
      savedInAudioCallback (owner.inAudioCallback)
{
    interpreter.chargingAllocations = true;
    interpreter.inAudioCallback = true;
    interpreter.pool->setMayReady (mayReady);
}

LuaChargedAllocations::~LuaChargedAllocations()
{
    interpreter.pool->setMayReady (savedMayReady);
    interpreter.chargingAllocations = savedCharging;
    interpreter.inAudioCallback = savedInAudioCallback;
}
