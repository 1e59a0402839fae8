#pragma once

// One Lua 5.2 interpreter as a MIDI machine script runs in it: the state, its pooled allocator
// with a memory limit (LuaMemoryPool), the standard libraries opened without C modules and
// without binary chunks (LuaSandbox), and an instruction budget enforced by a count hook, so that
// a script that loops or recurses without end is stopped with an error instead of holding the
// thread that called it.
//
// Budgets: on the render thread all callbacks of one audio block share one budget
// (Limits::blockInstructions, renewed by beginBlock()); once it is spent the running callback
// ends with an error, and the binding skips the block's remaining callbacks (LuaAPI says which
// wait for the next block). In live play the block's callbacks are bounded by the clock as well:
// beginBlock() is given the moment their share of the block's time ends, and the count hook, which
// reads the clock, stops them there with the same error. In an offline render the instruction
// budget is the rule, so that a render comes out the same every time, and the clock bounds only
// what the count cannot see: the block's callbacks may take Limits::offlineBlockMs of their
// thread's processor time, far more than their budget takes, before the same error stops them. On
// the message thread (main chunk, OnStart, OnEnd, file callbacks) each call gets its own, larger
// budget (MessageThreadCall), and the clock bounds it the same way: past Limits::callProcessorMs of
// its thread's processor time, far more than the budget takes, the call's error stops it. One step
// of Lua's may read a whole value (two long strings compared, a search of a large table): the hook
// then comes more often, the larger the largest block the script holds, so that the clock is read
// about as often in time as in a script of small values (for a message-thread call, whose bound is
// seconds, a thousand times less often). Each coroutine's count is renewed whenever it is resumed,
// and a resume pays in advance for what its count lets run unseen (prepareResume()), so that many
// short coroutines cannot run unseen between two hooks. A script cannot catch the stop for long:
// once a budget is spent every further instruction raises again, until control is back with the
// caller. Work a script function does in C without running Lua instructions (matching a pattern)
// is charged to the same budget through spend(). During a render-thread callback
// (ChargedAllocations) what Lua allocates is charged too, an instruction for every
// bytesPerInstruction bytes (about the time Lua takes to fill them): a request the budget cannot
// pay for is refused as Lua's "not enough memory" before the work is done, and the call goes on
// with the budget it had (a script that catches the refusal may allocate less).
//
// Memory: a script holds at most Limits::memoryBytes. A render-thread callback allocates from
// memory readied off the audio thread only (readyMemory(), the binding calls it between blocks):
// what the block's budget can pay for is kept ready.
//
// The collector: Lua's own collector runs only in calls off the audio thread (MessageThreadCall),
// when the script wants it running. In an audio callback it rests, whatever the script set
// (collectgarbage in a callback asks for a collection instead, ScriptLibraryCosts); between
// blocks collectBetweenBlocks() steps it at its own pace for what the callbacks allocated, and
// runs the collections they asked for, off the audio thread in live play and on the render thread
// between blocks of an offline render.
//
// Every entry into Lua goes through call() or tryCall(), which run the work inside a protected
// call: a Lua error, a memory error or a spent budget never reaches Lua's panic handler. call()
// throws luabridge::LuaException (after restoring the stack) when the work fails; tryCall(), for
// the render thread, answers false and keeps the error's text in the interpreter, so that a
// failing call allocates nothing. An error Lua raises without a place (a refused memory request,
// "C stack overflow" in a C function) gets the script's line where it arose (ScriptErrorPlace),
// in the coroutine that made the request when one did; so does a spent budget's stop, also when
// it comes inside a C function (a sort's comparison).
//
// Code that runs inside the interpreter keeps to the rules of LuaGuards (Lua raises its errors
// with longjmp), whose guarded() and runGuarded() the interpreter offers as its own.
//
// A host may cancel the thread that runs a call (pthread_cancel): the thread unwinds out of Lua's
// frames and leaves the state as the cancel found it (its error jump pointing into the dead
// thread's stack, a call frame half-way, its nesting counts raised, a table's resize or a
// collection half-done when the cancel was asynchronous). The interpreter is then cut off
// (wasCutOff()): it is never entered again, its state is not even closed, and renew() replaces it
// with a fresh one, giving the old one's memory back whole (LuaMemoryPool).
//
// Threads: not thread-safe. The owner (LuaAPI) serialises every use under its script lock;
// wasCutOff() may be asked on any thread.

#include "midimachines/lua/LuaCallScopes.h"
#include "midimachines/lua/LuaErrorText.h"
#include "midimachines/lua/LuaException.h"
#include "midimachines/lua/LuaGuards.h"
#include "midimachines/lua/LuaMemoryPool.h"
#include "midimachines/lua/ScriptCollection.h"
#include "midimachines/lua/ScriptDeadline.h"
#include "midimachines/lua/ScriptErrorPlace.h"
#include "midimachines/lua/ScriptPattern.h"
#include "midimachines/lua/ScriptProcessorClock.h"
#include "midimachines/lua/ScriptStackLimit.h"

#include <lua.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

/** What one interpreter may use. */
struct LuaLimits
{
    std::size_t memoryBytes = LuaMemoryPool::defaultLimitBytes;
    long blockInstructions = 100000;  // every callback of one audio block together (about 0.5 ms)
    long callInstructions = 20000000; // one call on the message thread

    /** In an offline render, the processor time of its thread the block's callbacks may take
        together, in milliseconds: forty times what their instruction budget takes, so that
        only steps the count cannot see reach it, whatever else the machine runs. 0: none. */
    double offlineBlockMs = 20.0;

    /** On the message thread (the main chunk, OnStart, OnEnd, the file callbacks), the processor
        time of its thread one call may take, in milliseconds: a hundred times what its
        instruction budget takes, so that only steps the count cannot see reach it. 0: none. */
    double callProcessorMs = 10000.0;
};

class LuaInterpreter : public LuaGuards
{
public:
    using Limits = LuaLimits;

    static constexpr int hookInterval = 1000; // instructions between two budget checks

    /** A coroutine's instructions between two checks: what each resume pays in advance. */
    static constexpr int coroutineHookInterval = 100;

    /** The bytes one step of Lua's may read between two readings of the clock: the hook comes
        every hookInterval instructions while the script holds no block larger than a thousandth
        of this, and at every instruction once it holds one of this size. */
    static constexpr std::size_t bytesReadBetweenClockChecks = 8u << 20;

    /** The same for a call on the message thread, whose bound is seconds, not a block's share. */
    static constexpr std::size_t callBytesReadBetweenClockChecks = bytesReadBetweenClockChecks * 1000;

    explicit LuaInterpreter (const Limits& limits = Limits());
    ~LuaInterpreter();

    /** The state, or null when the interpreter could not be built (no memory) or was cut off. */
    lua_State* getState() const noexcept { return wasCutOff() ? nullptr : state; }
    bool isOpen() const noexcept { return getState() != nullptr; }

    /** Closes the interpreter (lua_close; a cut-off state is left as it is); later calls find it
        closed. */
    void close();

    /** Whether a call was cut off: its thread unwound out of the interpreter (see the file
        comment). The interpreter is not entered again until renew(). Any thread. */
    bool wasCutOff() const noexcept { return cutOff.load(); }

    /** Marks the interpreter cut off: for code that holds the script while its thread unwinds,
        outside a call. Any thread. */
    void markCutOff() noexcept { cutOff.store (true); }

    /** Marks the interpreter cut off unless passed() is called before it goes: a scope that the
        unwinding of a cancelled thread may leave half-way. */
    class CutOffGuard
    {
    public:
        explicit CutOffGuard (LuaInterpreter& owner) noexcept
            : interpreter (owner)
        {
        }
        ~CutOffGuard()
        {
            if (! done)
                interpreter.markCutOff();
        }

        void passed() noexcept { done = true; }

        CutOffGuard (const CutOffGuard&) = delete;
        CutOffGuard& operator= (const CutOffGuard&) = delete;

    private:
        LuaInterpreter& interpreter;
        bool done = false;
    };

    /** Off the audio thread, the script's lock held: a fresh state in place of the present one,
        with the libraries open and a fresh budget, collector and memory, as the constructor builds
        it. A cut-off state is not closed: its memory goes back to the system whole. False when the
        new state could not be built (no memory). */
    bool renew();

    //==============================================================================
    /** Render thread: a fresh budget for the callbacks of the next audio block, which end by
        deadlineNs as well (clockNow()'s time; 0: no clock bound). With processorNs (an offline
        render) the deadline is one of the calling thread's processor time: passed once the
        thread has run processorNs from here, the time it waited meanwhile not counted. */
    void beginBlock (std::int64_t deadlineNs = 0, std::int64_t processorNs = 0) noexcept;

    /** The monotonic clock the deadline is given in, in nanoseconds (ScriptDeadline). [any thread] */
    static std::int64_t clockNow() noexcept { return ScriptDeadline::clockNow(); }

    /** The processor time the calling thread has run, in nanoseconds (a system call). */
    static std::int64_t threadProcessorNow() noexcept { return ScriptDeadline::threadProcessorNow(); }

    /** True when the current block's budget is spent. */
    bool isBudgetSpent() const noexcept { return spent; }

    /** The same for the interpreter running L (any of its coroutines). */
    static bool isBudgetSpent (lua_State* L) noexcept;

    /** True once the clock has passed the current block's deadline (in live play; offline, once
        the thread has run for its processor time). */
    bool isPastDeadline() noexcept { return deadline.isPast(); }

    /** True when the block's budget was spent by the clock (its share of time), not by the
        instructions it counts. */
    bool wasStoppedByClock() const noexcept { return spent && stoppedByClock; }

    /** The budgets of calls by where they run (LuaCallScopes). */
    using MessageThreadCall = LuaMessageThreadCall;
    using ChargedAllocations = LuaChargedAllocations;

    /** Whether L's interpreter runs a render-thread callback (under ChargedAllocations). */
    static bool isInAudioCallback (lua_State* L) noexcept;

    /** Bytes allocated under ChargedAllocations that cost one instruction: between what Lua
        copies in the time of one and what it makes a byte at a time (string.format's "%q",
        string.upper) in that time (bench/midimachines/ScriptLibraryCallsBench.cpp). */
    static constexpr std::size_t bytesPerInstruction = 8;

    /** The most a block's callbacks can allocate: what their budget pays for. */
    std::size_t blockAllowanceBytes() const noexcept;

    /** The text the last refused allocation reaches the console with: Lua's "not enough memory"
        and the limit that refused it: what a script may hold, or, in a render-thread callback,
        that and what the block's callbacks may allocate. */
    const std::string& getMemoryErrorText() const noexcept
    {
        return refusedInBlock ? blockMemoryMessage : memoryMessage;
    }

    //==============================================================================
    /** Off the audio thread, between blocks (the script's lock held): readies memory for what the
        next block's callbacks may allocate. False when the system refused it. */
    bool readyMemory() noexcept;

    /** Whether the script wants the collector running (collectgarbage "stop" and "restart"). */
    bool isCollectorWanted() const noexcept { return collection.isWanted(); }
    void setCollectorWanted (bool wanted) noexcept { collection.setWanted (wanted); }

    /** From an audio callback: a whole collection (collectgarbage ()) or `kilobytes` of steps
        (collectgarbage ("step", n)), run between blocks. */
    void requestCollection() noexcept { collection.requestCollection(); }
    void requestSteps (double kilobytes) noexcept;

    /** The collector's mode as the script set it at its top level (collectgarbage
        ("generational")); its steps are then whole collections of the young values. */
    void setGenerational (bool isGenerational) noexcept { collection.setGenerational (isGenerational); }

    /** Whether callbacks allocated or asked for collections since the last collectBetweenBlocks(). */
    bool hasCollectionWork() const noexcept { return collection.hasWork(); }

    /** Between blocks, never inside a callback (the script's lock held): steps the collector for
        what the callbacks allocated since the last time, at the pace of Lua's default step
        multiplier, and runs the collections they asked for; until all is done, until clockNow()
        passes untilNs (0: no time bound), or, with mostKilobytes, once steps of that many
        kilobytes are made (an offline render's bound, which comes out the same every time).
        Finalizers run as Lua runs them, protected. With mayReady the memory the steps need may
        be readied (never the render thread in live play). Answers whether work is left. */
    bool collectBetweenBlocks (std::int64_t untilNs, bool mayReady, double mostKilobytes = 0.0);

    /** For coroutine.resume and the functions of coroutine.wrap: before `co` runs, its count is
        renewed and what it may run before its first hook is charged to the running call. */
    static void prepareResume (lua_State* L, lua_State* co);

    /** Whether Lua would let `values` more values onto L's stack (lua_checkstack), memory aside:
        false when the stack's own limit refuses them at once. Takes no memory and runs no
        collection. */
    static bool stackCanHold (lua_State* L, int values);

    /** What os.clock answers (ScriptLocalTime); the work between blocks refreshes its reading. */
    ScriptProcessorClock& getProcessorClock() noexcept { return processorClock; }
    const ScriptProcessorClock& getProcessorClock() const noexcept { return processorClock; }

    //==============================================================================
    /** Runs body (lua_State*) inside a protected call. When anything in it raises, the stack is
        restored and luabridge::LuaException is thrown with the error's text. body must leave
        nothing it needs on the stack: the call's results are discarded. */
    template <typename Body>
    void call (Body&& body)
    {
        if (wasCutOff() || state == nullptr)
            throw luabridge::LuaException (nullptr, wasCutOff() ? cutOffMessage : "the interpreter is closed");

        const int base = lua_gettop (state);

        if (! enter (body))
            throw luabridge::LuaException (state, takeError (base));
    }

    /** call() for the render thread: false when the body raised, with the stack restored and the
        error's text kept for getErrorText(). Allocates nothing of its own. Throws nothing but the
        unwinding of a thread cancelled inside it (ThreadCancellation), which it lets pass. */
    template <typename Body>
    bool tryCall (Body&& body)
    {
        if (wasCutOff() || state == nullptr)
        {
            errorText.keepText (wasCutOff() ? cutOffMessage : "the interpreter is closed");
            return false;
        }

        const int base = lua_gettop (state);

        if (enter (body))
            return true;

        keepError (base);
        return false;
    }

    /** The error of a call made after one was cut off (no call is made). */
    static constexpr const char* cutOffMessage = "the script is not run: a call of it was cut off by its thread's end";

    /** The most bytes of an error's text tryCall() keeps. */
    static constexpr std::size_t maxErrorBytes = LuaErrorText::maxBytes;

    /** The text of the error of the last failed tryCall(): its first bytes (at most
        maxErrorBytes, followed by a zero byte), and the length of the whole text. */
    const char* getErrorText() const noexcept { return errorText.data(); }
    std::size_t getErrorLength() const noexcept { return errorText.length(); }

    /** The text of an error value (LuaErrorText::describe()). */
    static std::string describeError (lua_State* L, int index) { return LuaErrorText::describe (L, index); }

    /** lua_pcall in the interpreter's state of the function below its arguments, noting where an
        error of Lua's that comes without a place arose (ScriptErrorPlace); the text of its error
        value is then describeFailure()'s. For code that runs chunks itself (the script's main
        chunk). */
    int protectedCall (int arguments, int results);

    /** describeError() of a failed call's error value, with the place of an error of Lua's that
        came without one put first. */
    std::string describeFailure (int index);

    /** The stack the running call of L's interpreter may take (ScriptStackLimit). */
    static ScriptStackLimit::Floor& stackFloorOf (lua_State* L) noexcept;
    ScriptStackLimit::Floor& getStackFloor() noexcept { return stackFloor; }

    //==============================================================================
    /** For a script function doing work in C: the instructions the running call may still spend
        (at least 1). */
    static long budgetLeft (lua_State* L) noexcept;

    /** Charges work done in C to the running call's budget, as this many instructions; raises the
        budget's error (placed at the script's calling line) when that spends it. */
    static void spend (lua_State* L, long instructions);

    /** The instructions the current budget has left (counted in steps of hookInterval). */
    long getRemaining() const noexcept { return remaining; }

    const LuaMemoryPool& getPool() const noexcept { return *pool; }

    const Limits& getLimits() const noexcept { return limits; }

    LuaInterpreter (const LuaInterpreter&) = delete;
    LuaInterpreter& operator= (const LuaInterpreter&) = delete;

private:
    friend class LuaMessageThreadCall;
    friend class LuaChargedAllocations;

    template <typename Body>
    bool enter (Body& body)
    {
        using BodyType = std::remove_reference_t<Body>;
        lua_pushcfunction (state, &runBody<BodyType>);
        lua_pushlightuserdata (state, const_cast<void*> (static_cast<const void*> (&body)));
        return protectedCall (1, 0) == LUA_OK;
    }

    template <typename BodyType>
    static int runBody (lua_State* L)
    {
        auto& body = *static_cast<BodyType*> (lua_touserdata (L, 1));
        lua_settop (L, 0);
        runGuarded (L, [&] { body (L); });
        return 0;
    }

    static void* allocate (void* ud, void* block, std::size_t oldSize, std::size_t newSize) noexcept;
    static void countHook (lua_State* L, lua_Debug* debug);
    static LuaInterpreter& of (lua_State* L) noexcept;

    /** Instructions between two hooks of a thread: fewer the larger the blocks the script holds
        (while the clock bounds the call), and at most `most`. */
    int checkInterval (int most) const noexcept;

    /** The thread a refused memory request came from: the coroutine resumed or hooked last
        while it still runs, else the main thread. */
    lua_State* runningThread() const noexcept;

    /** protectedCall()'s message handler: notes the place of an error of Lua's without one. */
    static int notePlaceOfError (lua_State* L);

    /** The place an error's text gets put first: a placeless error's of Lua's, else nothing. */
    const ScriptErrorPlace::Place& placeFor (const char* message, std::size_t length) const noexcept;
    static int panic (lua_State* L);

    /** The error value above `base` as text ("missing error" when there is none); pops it. */
    std::string takeError (int base);

    /** takeError() into errorText, allocating nothing. */
    void keepError (int base) noexcept;

    /** Builds the state with its libraries (the constructor, renew()). */
    void open();

    /** Marks the budget spent and raises its error, placed at the given level of the stack. */
    [[noreturn]] void raiseSpent (lua_State* L, int level);

    void renewBudget (long instructions, const char* message) noexcept;

    /** ChargedAllocations: charges an allocation of this many bytes; false when it is refused. */
    bool chargeAllocation (std::size_t bytes) noexcept;

    /** Lua's collector running or resting; answers whether it ran. */
    bool runCollector (bool run) noexcept;

    Limits limits;
    std::unique_ptr<LuaMemoryPool> pool;                  // replaced whole by renew()
    std::unique_ptr<ScriptPattern::Memory> matcherMemory; // the string library's matchers work in it
    ScriptProcessorClock processorClock;
    lua_State* state = nullptr;
    std::atomic<bool> cutOff { false };

    // The budget of whatever runs now; read and written by the count hook.
    long remaining = 0;
    bool spent = false;
    const char* spentMessage = "";
    ScriptDeadline deadline;
    bool stoppedByClock = false;
    long spentSinceClock = 0;                                  // spend()'s charges since it last read the clock
    std::size_t clockCheckBytes = bytesReadBetweenClockChecks; // checkInterval()'s, set by MessageThreadCall

    // ChargedAllocations: whether allocations are charged, and whether a render-thread callback
    // runs (the charge stops once the budget is spent; the callback goes on until it ends).
    bool chargingAllocations = false;
    bool inAudioCallback = false;

    // stackCanHold(): allocations are refused, and noted, while it asks Lua.
    bool probingStack = false;
    bool probeAllocated = false;

    // The collector: what the script asked for, and what callbacks left for it between blocks.
    ScriptCollection collection;

    std::string blockMessage, callMessage, memoryMessage, blockMemoryMessage;
    bool refusedInBlock = false; // the last refused allocation was refused by the block's allowance

    // Where the last error of Lua's without a place arose (a refused memory request, a "C stack
    // overflow" raised in a C function), for the text of the call it ends; and how deep the
    // running call may take the thread's stack.
    ScriptErrorPlace::Place errorPlace;
    ScriptStackLimit::Floor stackFloor;
    lua_State* lastRunning = nullptr; // the thread resumed or hooked last (runningThread())

    LuaErrorText errorText;
};
