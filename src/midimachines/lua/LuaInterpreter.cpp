#include "midimachines/lua/LuaInterpreter.h"

#include "midimachines/lua/LuaSandbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
std::string describeMemoryLimit (std::size_t bytes)
{
    const auto megabytes = (double) bytes / (double) (1u << 20);
    char text[64];
    std::snprintf (text, sizeof (text), bytes % (1u << 20) == 0 ? "%.0f MB" : "%.1f MB", megabytes);
    return text;
}
} // namespace

LuaInterpreter::LuaInterpreter (const Limits& l)
    : limits (l),
      pool (std::make_unique<LuaMemoryPool> (l.memoryBytes)),
      matcherMemory (std::make_unique<ScriptPattern::Memory>()),
      blockMessage ("stopped: ran past the " + std::to_string (l.blockInstructions)
                    + " Lua instructions of an audio block"),
      callMessage ("stopped: the script ran longer than " + std::to_string (l.callInstructions) + " Lua instructions"),
      memoryMessage ("not enough memory (a script may hold " + describeMemoryLimit (pool->limitBytes()) + ")"),
      blockMemoryMessage ("not enough memory (a script may hold " + describeMemoryLimit (pool->limitBytes())
                          + ", of which its callbacks may allocate " + describeMemoryLimit (blockAllowanceBytes())
                          + " in one audio block)")
{
    open();
}

LuaInterpreter::~LuaInterpreter()
{
    close();
}

void LuaInterpreter::open()
{
    state = lua_newstate (&LuaInterpreter::allocate, this);

    if (state == nullptr)
        return;

    lua_atpanic (state, &LuaInterpreter::panic);
    beginBlock();

    try
    {
        MessageThreadCall opening (*this);
        call ([this] (lua_State* L) { LuaSandbox::openLibraries (L, *matcherMemory, processorClock); });
    }
    catch (const luabridge::LuaException&)
    {
        close();
        return;
    }

    // Outside calls off the audio thread the collector rests, and requests take ready memory only.
    runCollector (false);
    pool->setMayReady (false);
    readyMemory();
}

void LuaInterpreter::close()
{
    if (state == nullptr)
        return;

    // A cut-off state may be in the middle of anything: it is not walked, and its memory goes
    // with the pool.
    if (wasCutOff())
    {
        state = nullptr;
        return;
    }

    // Finalizers run while the state closes; each runs protected, on the message thread's budget.
    MessageThreadCall closing (*this);
    lua_close (state);
    state = nullptr;
}

bool LuaInterpreter::renew()
{
    close();

    // All the old state held lies in the old pool's pages, which go back to the system with it;
    // so does what the matchers held.
    pool = std::make_unique<LuaMemoryPool> (limits.memoryBytes);
    matcherMemory = std::make_unique<ScriptPattern::Memory>();
    remaining = 0;
    spent = false;
    deadline.clear();
    stoppedByClock = false;
    spentSinceClock = 0;
    clockCheckBytes = bytesReadBetweenClockChecks;
    chargingAllocations = inAudioCallback = probingStack = probeAllocated = false;
    collection = ScriptCollection();
    errorPlace.clear();
    stackFloor = ScriptStackLimit::Floor();
    lastRunning = nullptr;
    errorText.clear();
    cutOff.store (false);

    open();
    return state != nullptr;
}

//==============================================================================
void* LuaInterpreter::allocate (void* ud, void* block, std::size_t oldSize, std::size_t newSize) noexcept
{
    auto& self = *static_cast<LuaInterpreter*> (ud);

    // stackCanHold() asks whether the stack could grow, not for memory.
    if (self.probingStack && newSize > 0)
    {
        self.probeAllocated = true;
        return nullptr;
    }

    // Without a block Lua passes the kind of object in oldSize, not a size.
    const std::size_t added = block == nullptr ? newSize : (newSize > oldSize ? newSize - oldSize : 0);
    const bool charged = added > 0 && self.chargingAllocations;
    const long remainingBefore = self.remaining;

    void* given = nullptr;
    const bool paid = ! charged || self.chargeAllocation (added);

    if (paid)
        given = LuaMemoryPool::allocate (self.pool.get(), block, oldSize, newSize);

    if (charged && given != nullptr)
        self.collection.noteAllocated (added);
    else if (charged)
        self.remaining = remainingBefore; // refused: nothing was made, nothing is charged

    // Refused: Lua's "not enough memory" says no place; the script's line is noted for it, in
    // the coroutine that asked when one runs.
    if (given == nullptr && newSize > 0 && self.state != nullptr)
    {
        // The limit that refused it: what a block's callbacks may allocate, or what a script may
        // hold.
        const bool pastTheHold = self.pool->bytesInUse() + added > self.pool->limitBytes();
        self.refusedInBlock = ! paid || (self.chargingAllocations && ! pastTheHold);
        self.errorPlace.find (self.runningThread(), 0);

        if (self.errorPlace.isEmpty())
            self.errorPlace.find (self.state, 0);
    }

    return given;
}

bool LuaInterpreter::chargeAllocation (std::size_t bytes) noexcept
{
    // Refused without spending the budget: a script that catches the refusal goes on as before.
    const std::size_t cost = bytes / bytesPerInstruction;

    if (spent || cost >= (std::size_t) std::max (remaining, 0L))
        return false;

    remaining -= (long) cost;
    return true;
}

std::size_t LuaInterpreter::blockAllowanceBytes() const noexcept
{
    const auto bytes = (std::size_t) std::max (limits.blockInstructions, 0L) * bytesPerInstruction;
    return std::min (bytes + LuaMemoryPool::arenaBytes, pool->limitBytes());
}

bool LuaInterpreter::readyMemory() noexcept
{
    // A cut-off call may have stopped inside the pool itself.
    return ! wasCutOff() && pool->readyAhead (blockAllowanceBytes());
}

LuaInterpreter& LuaInterpreter::of (lua_State* L) noexcept
{
    void* ud = nullptr;
    lua_getallocf (L, &ud);
    return *static_cast<LuaInterpreter*> (ud);
}

int LuaInterpreter::checkInterval (int most) const noexcept
{
    if (! deadline.isSet())
        return most;

    const std::size_t largest = pool->largestBlockBytes();
    const std::size_t interval = clockCheckBytes / std::max<std::size_t> (largest, 1);
    return (int) std::clamp<std::size_t> (interval, 1, (std::size_t) most);
}

void LuaInterpreter::renewBudget (long instructions, const char* message) noexcept
{
    remaining = instructions;
    spent = false;
    spentMessage = message;

    // Restarts the count of the main thread (a spent budget left it checking every instruction).
    if (state != nullptr && ! wasCutOff())
        lua_sethook (state, &LuaInterpreter::countHook, LUA_MASKCOUNT, checkInterval (hookInterval));
}

void LuaInterpreter::beginBlock (std::int64_t deadlineNs, std::int64_t processorNs) noexcept
{
    deadline.set (deadlineNs, processorNs);
    stoppedByClock = false;
    renewBudget (limits.blockInstructions, blockMessage.c_str());
}

bool LuaInterpreter::isBudgetSpent (lua_State* L) noexcept
{
    return of (L).spent;
}

void LuaInterpreter::countHook (lua_State* L, lua_Debug*)
{
    auto& self = of (L);
    self.lastRunning = L;

    // Coroutines carry their own count (prepareResume() renews it at every resume).
    const int count = lua_gethookcount (L);
    self.remaining -= count;

    const bool pastDeadline = self.remaining > 0 && self.isPastDeadline();

    if (self.remaining > 0 && ! pastDeadline)
    {
        const int interval = self.checkInterval (L == self.state ? hookInterval : coroutineHookInterval);

        if (count != interval)
            lua_sethook (L, &LuaInterpreter::countHook, LUA_MASKCOUNT, interval);
        return;
    }

    self.stoppedByClock = pastDeadline;
    self.raiseSpent (L, 0);
}

void LuaInterpreter::prepareResume (lua_State* L, lua_State* co)
{
    if (co == nullptr || co == L)
        return;

    // What the coroutine runs before its first hook is not seen by any hook: it is paid now.
    auto& self = of (L);
    const int interval = self.checkInterval (coroutineHookInterval);
    lua_sethook (co, &LuaInterpreter::countHook, LUA_MASKCOUNT, interval);
    spend (L, interval);
    self.lastRunning = co;
}

bool LuaInterpreter::stackCanHold (lua_State* L, int values)
{
    // Lua grows the stack for them if it can, as the function that asks would; a growth is refused
    // here, without a collection (which Lua makes before it gives up on memory), and noted: Lua
    // was willing to try it.
    auto& self = of (L);
    const bool collecting = self.runCollector (false);
    self.probingStack = true;
    self.probeAllocated = false;
    const bool fits = lua_checkstack (L, values) != 0;
    self.probingStack = false;
    self.runCollector (collecting);
    return fits || self.probeAllocated;
}

lua_State* LuaInterpreter::runningThread() const noexcept
{
    // A coroutine that yielded, ended or failed runs no longer: its resumer (the main thread
    // here; coroutines nested in coroutines are placed by the next hook) runs again.
    if (lastRunning == nullptr || lastRunning == state || lua_status (lastRunning) != LUA_OK)
        return state;

    lua_Debug frame;
    return lua_getstack (lastRunning, 0, &frame) != 0 ? lastRunning : state;
}

void LuaInterpreter::raiseSpent (lua_State* L, int level)
{
    // From now on every instruction raises again, so a pcall in the script cannot keep it going;
    // the error's own text is not charged (no Lua instruction runs after it in this call).
    spent = true;
    chargingAllocations = false;
    lua_sethook (L, &LuaInterpreter::countHook, LUA_MASKCOUNT, 1);

    // Placed at the script's innermost line: the stop may come inside a C function (a sort's
    // comparison, a library call charging its work), which has none.
    ScriptErrorPlace::Place place;
    place.find (L, level);
    lua_pushlstring (L, place.data(), place.size());
    lua_pushstring (L, spentMessage);
    lua_concat (L, 2);
    lua_error (L);
    std::abort(); // lua_error does not return
}

long LuaInterpreter::budgetLeft (lua_State* L) noexcept
{
    const auto& self = of (L);
    return self.spent ? 1 : std::max (self.remaining, 1L);
}

void LuaInterpreter::spend (lua_State* L, long instructions)
{
    auto& self = of (L);
    self.remaining -= std::max (instructions, 0L);

    if (self.spent || self.remaining <= 0)
        self.raiseSpent (L, 1);

    // The clock is read once for every hookInterval instructions charged: work charged in small
    // pieces (each comparison of a sort) would otherwise pay for a reading each. (What is charged
    // grows with the work done, unlike an instruction over a large value.)
    self.spentSinceClock += std::max (instructions, 0L);

    if (self.deadline.isSet() && self.spentSinceClock >= hookInterval)
    {
        self.spentSinceClock = 0;

        if (self.isPastDeadline())
        {
            self.stoppedByClock = true;
            self.raiseSpent (L, 1);
        }
    }
}

int LuaInterpreter::panic (lua_State* L)
{
    // Unreachable while every entry is protected; Lua aborts after this returns.
    LuaErrorText::WrittenValue written;
    std::size_t length = 0;
    const char* text = LuaErrorText::bytesOf (L, -1, written, length);
    std::fprintf (stderr, "A MIDI machine script's error escaped every protected call, which ends the program: %.*s\n",
                  (int) std::min (length, maxErrorBytes), text);
    return 0;
}

//==============================================================================
bool LuaInterpreter::isInAudioCallback (lua_State* L) noexcept
{
    return of (L).inAudioCallback;
}

//==============================================================================
bool LuaInterpreter::runCollector (bool run) noexcept
{
    if (state == nullptr || wasCutOff())
        return false;

    const bool wasRunning = lua_gc (state, LUA_GCISRUNNING, 0) != 0;

    if (run != wasRunning)
        lua_gc (state, run ? LUA_GCRESTART : LUA_GCSTOP, 0);

    return wasRunning;
}

void LuaInterpreter::requestSteps (double kilobytes) noexcept
{
    collection.requestSteps (kilobytes, (double) pool->limitBytes() / 1024.0);
}

bool LuaInterpreter::collectBetweenBlocks (std::int64_t untilNs, bool mayReady, double mostKilobytes)
{
    if (state == nullptr || wasCutOff() || collection.isWorking() || ! collection.hasWork())
        return false;

    double kilobytes = collection.beginWork();
    const bool savedCharging = chargingAllocations;
    const bool savedMayReady = pool->mayReadyMemory();
    chargingAllocations = false;
    pool->setMayReady (mayReady);

    tryCall ([&] (lua_State* L) { collection.work (L, kilobytes, untilNs, mostKilobytes); });

    pool->setMayReady (savedMayReady);
    chargingAllocations = savedCharging;
    collection.endWork (kilobytes);
    return collection.hasWork();
}

//==============================================================================
int LuaInterpreter::protectedCall (int arguments, int results)
{
    const int handler = lua_gettop (state) - arguments;
    lua_pushcfunction (state, &LuaInterpreter::notePlaceOfError);
    lua_insert (state, handler);
    errorPlace.clear();
    lastRunning = state;

    // A thread cancelled inside unwinds through here, and the state is cut off.
    CutOffGuard unwound (*this);
    const int status = lua_pcall (state, arguments, results, handler);
    unwound.passed();

    lua_remove (state, handler);
    return status;
}

int LuaInterpreter::notePlaceOfError (lua_State* L)
{
    std::size_t length = 0;
    const char* text = lua_type (L, 1) == LUA_TSTRING ? lua_tolstring (L, 1, &length) : nullptr;

    if (text != nullptr && ScriptErrorPlace::isPlaceless (text, length))
    {
        void* ud = nullptr;
        lua_getallocf (L, &ud);
        auto& self = *static_cast<LuaInterpreter*> (ud);

        // A refused memory request was placed where it was made (in a coroutine, maybe), which
        // the stack here no longer shows.
        if (! (ScriptErrorPlace::isMemoryError (text, length) && ! self.errorPlace.isEmpty()))
            self.errorPlace.find (L, 1);
    }

    return 1;
}

const ScriptErrorPlace::Place& LuaInterpreter::placeFor (const char* message, std::size_t length) const noexcept
{
    static const ScriptErrorPlace::Place nowhere;
    return ScriptErrorPlace::isPlaceless (message, length) ? errorPlace : nowhere;
}

std::string LuaInterpreter::describeFailure (int index)
{
    auto text = LuaErrorText::describe (state, index);
    const auto& place = placeFor (text.data(), text.size());
    return std::string (place.data(), place.size()) + text;
}

ScriptStackLimit::Floor& LuaInterpreter::stackFloorOf (lua_State* L) noexcept
{
    void* ud = nullptr;
    lua_getallocf (L, &ud);
    return static_cast<LuaInterpreter*> (ud)->stackFloor;
}

std::string LuaInterpreter::takeError (int base)
{
    if (lua_gettop (state) <= base)
        return "missing error";

    auto text = describeFailure (-1);
    lua_settop (state, base);
    return text;
}

void LuaInterpreter::keepError (int base) noexcept
{
    const char* text = "missing error";
    std::size_t length = std::strlen (text);
    LuaErrorText::WrittenValue written;

    if (lua_gettop (state) > base)
        text = LuaErrorText::bytesOf (state, -1, written, length);

    errorText.keep (placeFor (text, length), text, length);
    lua_settop (state, base);
}
