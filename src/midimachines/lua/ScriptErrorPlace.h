#pragma once

// Where in a script an error arose, for the errors Lua raises without saying so: a memory request
// refused ("not enough memory"), and "C stack overflow" raised while a C function runs (pcall,
// table.sort calling its comparison, tostring calling a __tostring), whose place Lua gives only
// when the function running is the script's own. The author is shown the line of the innermost
// function of the script on the stack when the error arose, in Lua's own form, as every other
// error of the script names it: "[string \"...\"]:12: " for the script's text, "name.lua:3: " for
// a file it loaded.
//
// Threads: the thread that runs the script, inside its calls; Place::find() takes no memory (it
// may run inside the interpreter's allocator).

#include <lua.hpp>

#include <array>
#include <cstddef>

namespace ScriptErrorPlace
{
/** Whether an error's text is one of Lua's own that come without a place (possibly with words
    after it). */
bool isPlaceless (const char* message, std::size_t length) noexcept;

/** Whether it is Lua's text for a refused memory request. */
bool isMemoryError (const char* message, std::size_t length) noexcept;

/** A place in Lua's form ("chunk:line: "), or nothing. */
class Place
{
public:
    /** Becomes the place of the innermost function of a script on L's stack, from `level` out
        (C functions have none); nothing when there is none. Takes no memory. */
    void find (lua_State* L, int level) noexcept;

    void clear() noexcept { length = 0; }
    bool isEmpty() const noexcept { return length == 0; }
    const char* data() const noexcept { return text.data(); }
    std::size_t size() const noexcept { return length; }

private:
    std::array<char, LUA_IDSIZE + 32> text {};
    std::size_t length = 0;
};

/** Raises message as an error of L placed at the innermost function of the script on its stack
    (a function of the system that refuses calls it, as Lua places the errors of its own). */
[[noreturn]] void raise (lua_State* L, const char* message);
} // namespace ScriptErrorPlace
