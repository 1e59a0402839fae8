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
// wait for the next block). On the message thread (main chunk, OnStart, OnEnd, file callbacks)
// each call gets its own, larger budget (MessageThreadCall). A script cannot catch the stop for
// long: once a budget is spent every further instruction raises again, until control is back with
// the caller. Work a script function does in C without running Lua instructions (matching a
// pattern) is charged to the same budget through spend(). During a render-thread callback
// (ChargedAllocations) what Lua allocates is charged too, a byte as one instruction: a library call
// that makes a large value (string.rep, table.concat, "..") is refused at its first allocation the
// block's budget cannot hold, as Lua's "not enough memory", before it has done the work.
//
// Every entry into Lua goes through call() or tryCall(), which run the work inside a protected
// call: a Lua error, a memory error or a spent budget never reaches Lua's panic handler. call()
// throws luabridge::LuaException (after restoring the stack) when the work fails; tryCall(), for
// the render thread, answers false and keeps the error's text in the interpreter, so that a
// failing call allocates nothing. An error Lua raises without a place (a refused memory request,
// "C stack overflow" in a C function) gets the script's line where it arose (ScriptErrorPlace).
//
// The library is Lua 5.2 built as C: it raises its errors with longjmp, which skips C++ frames
// without running their destructors. Code that runs inside the interpreter (the script
// functions, the work given to call() and tryCall()) therefore keeps no object with a destructor
// alive across a Lua call that can raise (the manual marks each function of the C API that can),
// and lets no C++ exception into Lua's frames: guarded() and runGuarded() turn one into a Lua error
// once it has been destroyed.
//
// Threads: not thread-safe. The owner (LuaAPI) serialises every use under its script lock.

#include "midimachines/lua/LuaException.h"
#include "midimachines/lua/LuaMemoryPool.h"
#include "midimachines/lua/ScriptErrorPlace.h"
#include "midimachines/lua/ScriptPattern.h"
#include "midimachines/lua/ScriptStackLimit.h"

#include <lua.hpp>

#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

/** What one interpreter may use. */
struct LuaLimits
{
    std::size_t memoryBytes = LuaMemoryPool::defaultLimitBytes;
    long blockInstructions = 100000;  // every callback of one audio block together (about 0.5 ms)
    long callInstructions = 20000000; // one call on the message thread
};

class LuaInterpreter
{
public:
    using Limits = LuaLimits;

    static constexpr int hookInterval = 1000; // instructions between two budget checks

    explicit LuaInterpreter (const Limits& limits = Limits());
    ~LuaInterpreter();

    /** The state, or null when the interpreter could not be built (no memory). */
    lua_State* getState() const noexcept { return state; }
    bool isOpen() const noexcept { return state != nullptr; }

    /** Closes the interpreter (lua_close); later calls find it closed. */
    void close();

    //==============================================================================
    /** Render thread: a fresh budget for the callbacks of the next audio block. */
    void beginBlock() noexcept;

    /** True when the current block's budget is spent. */
    bool isBudgetSpent() const noexcept { return spent; }

    /** The same for the interpreter running L (any of its coroutines). */
    static bool isBudgetSpent (lua_State* L) noexcept;

    /** For its lifetime, calls run on the message thread's budget (one call's limit); the block's
        budget is restored afterwards. */
    class MessageThreadCall
    {
    public:
        explicit MessageThreadCall (LuaInterpreter& owner) noexcept;
        ~MessageThreadCall();

        MessageThreadCall (const MessageThreadCall&) = delete;
        MessageThreadCall& operator= (const MessageThreadCall&) = delete;

    private:
        LuaInterpreter& interpreter;
        long savedRemaining;
        bool savedSpent;
        const char* savedMessage;
        bool savedCharging;
    };

    /** For its lifetime (a render-thread callback) every byte Lua allocates costs the current
        budget one instruction. A request the budget cannot hold is refused: the script meets Lua's
        "not enough memory" (and Lua makes no emergency collection of the whole heap first: the
        collector rests until the scope ends), and the budget is spent. */
    class ChargedAllocations
    {
    public:
        explicit ChargedAllocations (LuaInterpreter& owner) noexcept;
        ~ChargedAllocations();

        ChargedAllocations (const ChargedAllocations&) = delete;
        ChargedAllocations& operator= (const ChargedAllocations&) = delete;

    private:
        LuaInterpreter& interpreter;
        bool savedCharging;
    };

    /** Bytes allocated under ChargedAllocations that cost one instruction. */
    static constexpr std::size_t bytesPerInstruction = 1;

    //==============================================================================
    /** Runs body (lua_State*) inside a protected call. When anything in it raises, the stack is
        restored and luabridge::LuaException is thrown with the error's text. body must leave
        nothing it needs on the stack: the call's results are discarded. */
    template <typename Body>
    void call (Body&& body)
    {
        const int base = lua_gettop (state);

        if (! enter (body))
            throw luabridge::LuaException (state, takeError (base));
    }

    /** call() for the render thread: false when the body raised, with the stack restored and the
        error's text kept for getErrorText(). Allocates nothing of its own. */
    template <typename Body>
    bool tryCall (Body&& body) noexcept
    {
        const int base = lua_gettop (state);

        if (enter (body))
            return true;

        keepError (base);
        return false;
    }

    /** The most bytes of an error's text tryCall() keeps. */
    static constexpr std::size_t maxErrorBytes = 1024;

    /** The text of the error of the last failed tryCall(): its first bytes (at most
        maxErrorBytes, followed by a zero byte), and the length of the whole text. */
    const char* getErrorText() const noexcept { return errorText.data(); }
    std::size_t getErrorLength() const noexcept { return errorLength; }

    /** The text of an error value: a string's bytes, a number as Lua writes it ("%.14g"), and for
        any other value a description of its type. Raises nothing and allocates no Lua memory. */
    static std::string describeError (lua_State* L, int index);

    /** lua_pcall in the interpreter's state of the function below its arguments, noting where an
        error of Lua's that comes without a place arose (ScriptErrorPlace); the text of its error
        value is then describeFailure()'s. For code that runs chunks itself (the script's main
        chunk). */
    int protectedCall (int arguments, int results) noexcept;

    /** describeError() of a failed call's error value, with the place of an error of Lua's that
        came without one put first. */
    std::string describeFailure (int index);

    /** The stack the running call of L's interpreter may take (ScriptStackLimit). */
    static ScriptStackLimit::Floor& stackFloorOf (lua_State* L) noexcept;
    ScriptStackLimit::Floor& getStackFloor() noexcept { return stackFloor; }

    //==============================================================================
    /** For code inside the interpreter: runs work (); a C++ exception it throws becomes a Lua
        error with the exception's text, raised once the exception is gone. */
    template <typename Work>
    static void runGuarded (lua_State* L, Work&& work)
    {
        char message[256] = "";

        try
        {
            work();
            return;
        }
        catch (const std::bad_alloc&)
        {
            copyText (message, sizeof (message), "not enough memory");
        }
        catch (const std::exception& e)
        {
            copyText (message, sizeof (message), e.what());
        }
        catch (...)
        {
            copyText (message, sizeof (message), "an unknown failure");
        }

        raise (L, message);
    }

    /** A C function as the interpreter must be given one: function, guarded by runGuarded(), and
        stopped with Lua's "C stack overflow" before it starts when the thread has too little stack
        left for it (ScriptStackLimit). */
    template <lua_CFunction function>
    static int guarded (lua_State* L)
    {
        ScriptStackLimit::check (L);
        int results = 0;
        runGuarded (L, [&] { results = function (L); });
        return results;
    }

    //==============================================================================
    /** For a script function doing work in C: the instructions the running call may still spend
        (at least 1). */
    static long budgetLeft (lua_State* L) noexcept;

    /** Charges work done in C to the running call's budget, as this many instructions; raises the
        budget's error (placed at the script's calling line) when that spends it. */
    static void spend (lua_State* L, long instructions);

    /** The instructions the current budget has left (counted in steps of hookInterval). */
    long getRemaining() const noexcept { return remaining; }

    const LuaMemoryPool& getPool() const noexcept { return pool; }

    /** Readies the memory the script's next arena comes from. [any thread but the render thread] */
    void refillSpareMemory() noexcept { pool.refillSpareArena(); }
    const Limits& getLimits() const noexcept { return limits; }

    LuaInterpreter (const LuaInterpreter&) = delete;
    LuaInterpreter& operator= (const LuaInterpreter&) = delete;

private:
    template <typename Body>
    bool enter (Body& body) noexcept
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

    static void copyText (char* target, std::size_t size, const char* text) noexcept;

    using WrittenValue = std::array<char, 64>;

    /** The bytes of an error value for describeError(): a string's own, or the text written into
        `written` for any other value. */
    static const char* bytesOfError (lua_State* L, int index, WrittenValue& written, std::size_t& length) noexcept;

    /** Raises a Lua error whose message is text. */
    [[noreturn]] static void raise (lua_State* L, const char* text);

    static void* allocate (void* ud, void* block, std::size_t oldSize, std::size_t newSize) noexcept;
    static void countHook (lua_State* L, lua_Debug* debug);

    /** protectedCall()'s message handler: notes the place of an error of Lua's without one. */
    static int notePlaceOfError (lua_State* L);

    /** The place an error's text gets put first: a placeless error's of Lua's, else nothing. */
    const ScriptErrorPlace::Place& placeFor (const char* message, std::size_t length) const noexcept;
    static int panic (lua_State* L);

    /** The error value above `base` as text ("missing error" when there is none); pops it. */
    std::string takeError (int base);

    /** takeError() into errorText, allocating nothing. */
    void keepError (int base) noexcept;

    /** Marks the budget spent and raises its error, placed at the given level of the stack. */
    [[noreturn]] void raiseSpent (lua_State* L, int level);

    void renewBudget (long instructions, const char* message) noexcept;

    /** ChargedAllocations: charges an allocation of this many bytes; false when it is refused. */
    bool chargeAllocation (std::size_t bytes) noexcept;

    Limits limits;
    LuaMemoryPool pool;
    std::unique_ptr<ScriptPattern::Memory> matcherMemory; // the string library's matchers work in it
    lua_State* state = nullptr;

    // The budget of whatever runs now; read and written by the count hook.
    long remaining = 0;
    bool spent = false;
    const char* spentMessage = "";

    // ChargedAllocations: whether allocations are charged, and whether a refusal stopped the
    // collector (which the outermost scope restarts).
    bool chargingAllocations = false;
    bool collectorHeld = false;

    std::string blockMessage, callMessage;

    // Where the last error of Lua's without a place arose (a refused memory request, a "C stack
    // overflow" raised in a C function), for the text of the call it ends; and how deep the
    // running call may take the thread's stack.
    ScriptErrorPlace::Place errorPlace;
    ScriptStackLimit::Floor stackFloor;

    std::array<char, maxErrorBytes + 1> errorText {};
    std::size_t errorLength = 0;
};
