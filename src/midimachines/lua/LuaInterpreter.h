#pragma once

// One Lua 5.2 interpreter as a MIDI machine script runs in it: the state, its pooled allocator
// with a memory limit (LuaMemoryPool), the standard libraries opened without C modules and
// without binary chunks (LuaSandbox), and an instruction budget enforced by a count hook, so that
// a script that loops or recurses without end is stopped with an error instead of holding the
// thread that called it.
//
// Budgets: on the render thread all callbacks of one audio block share one budget
// (Limits::blockInstructions, renewed by beginBlock()); once it is spent the running callback
// ends with an error, and the binding skips the block's remaining callbacks. On the message
// thread (main chunk, OnStart, OnEnd, file callbacks) each call gets its own, larger budget
// (MessageThreadCall). A script cannot catch the stop for long: once a budget is spent every
// further instruction raises again, until control is back with the caller.
//
// Every entry into Lua goes through call(), which runs the work inside a protected call and
// throws luabridge::LuaException (after restoring the stack) when it fails: a Lua error, a memory
// error or a spent budget never reaches Lua's panic handler.
//
// Threads: not thread-safe. The owner (LuaAPI) serialises every use under its script lock.

#include "midimachines/lua/LuaException.h"
#include "midimachines/lua/LuaMemoryPool.h"

#include <lua.hpp>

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
    };

    //==============================================================================
    /** Runs body (lua_State*) inside a protected call. When anything in it raises, the stack is
        restored and luabridge::LuaException is thrown with the error's text. body must leave
        nothing it needs on the stack: the call's results are discarded. */
    template <typename Body>
    void call (Body&& body)
    {
        using BodyType = std::remove_reference_t<Body>;
        const int base = lua_gettop (state);
        lua_pushcfunction (state, &runBody<BodyType>);
        lua_pushlightuserdata (state, const_cast<void*> (static_cast<const void*> (&body)));

        if (lua_pcall (state, 1, 0, 0) != LUA_OK)
            throw luabridge::LuaException (state, takeError (base));
    }

    /** The text of an error value: a string's bytes, a number as Lua writes it ("%.14g"), and for
        any other value a description of its type. Raises nothing and allocates no Lua memory. */
    static std::string describeError (lua_State* L, int index);

    const LuaMemoryPool& getPool() const noexcept { return pool; }
    const Limits& getLimits() const noexcept { return limits; }

    LuaInterpreter (const LuaInterpreter&) = delete;
    LuaInterpreter& operator= (const LuaInterpreter&) = delete;

private:
    template <typename BodyType>
    static int runBody (lua_State* L)
    {
        auto& body = *static_cast<BodyType*> (lua_touserdata (L, 1));
        lua_settop (L, 0);
        body (L);
        return 0;
    }

    static void* allocate (void* ud, void* block, std::size_t oldSize, std::size_t newSize) noexcept;
    static void countHook (lua_State* L, lua_Debug* debug);
    static int panic (lua_State* L);

    /** The error value above `base` as text ("missing error" when there is none); pops it. */
    std::string takeError (int base);

    void renewBudget (long instructions, const char* message) noexcept;

    Limits limits;
    LuaMemoryPool pool;
    lua_State* state = nullptr;

    // The budget of whatever runs now; read and written by the count hook.
    long remaining = 0;
    bool spent = false;
    const char* spentMessage = "";

    std::string blockMessage, callMessage;
};
