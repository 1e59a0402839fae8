#pragma once

// The error of a failed protected call into a script's interpreter: the interpreter and the error
// message as Lua formats it (bytes, position prefix included). Thrown by LuaInterpreter::call()
// after the interpreter's stack is back to where it was, and caught by the binding's operations,
// which write the message to the script's console: no script error leaves the binding.
//
// Never thrown through Lua's own frames (Lua 5.2 is built as C and raises with longjmp): it only
// travels in our own C++ code, on the message thread. The render thread's calls report a failure
// without it (LuaInterpreter::tryCall()), as a std::string allocates.

#include <exception>
#include <string>
#include <utility>

struct lua_State;

namespace luabridge
{
class LuaException : public std::exception
{
public:
    LuaException (lua_State* failedState, std::string text)
        : state (failedState),
          message (std::move (text))
    {
    }

    const char* what() const noexcept override { return message.c_str(); }

    /** The message's bytes, all of them: a zero byte inside it ends what() early. */
    const std::string& getMessage() const noexcept { return message; }

    lua_State* getState() const noexcept { return state; }

private:
    lua_State* state;
    std::string message;
};
} // namespace luabridge
