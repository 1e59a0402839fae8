#pragma once

// C++ code that runs inside a script's interpreter (the script functions, the work given to
// LuaInterpreter::call() and tryCall()). The library is Lua 5.2 built as C: it raises its errors
// with longjmp, which skips C++ frames without running their destructors. Such code therefore
// keeps no object with a destructor alive across a Lua call that can raise (the manual marks each
// function of the C API that can), and lets no C++ exception into Lua's frames: guarded() and
// runGuarded() turn one into a Lua error once it has been destroyed.
//
// Threads: wherever the interpreter runs; they keep no state.

#include "midimachines/lua/ScriptStackLimit.h"
#include "platform/ThreadCancellation.h"

#include <lua.hpp>

#include <cstddef>
#include <exception>
#include <new>

struct LuaGuards
{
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
            ThreadCancellation::letPass();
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

    /** The text, cut to fit `size` bytes with its zero byte. */
    static void copyText (char* target, std::size_t size, const char* text) noexcept;

    /** Raises a Lua error whose message is text. */
    [[noreturn]] static void raise (lua_State* L, const char* text);
};
