#pragma once

// The text of a script's error as the interpreter hands it on: the bytes of a string error value
// as the script gave them, a number as Lua writes it ("%.14g"), a description of any other value's
// type; and, for a call on the render thread, which may allocate nothing, the first bytes of the
// last failed call's text kept in a buffer of its own (LuaInterpreter::tryCall()).
//
// Threads: used under the script lock, by whichever thread runs the interpreter.

#include "midimachines/lua/ScriptErrorPlace.h"

#include <lua.hpp>

#include <array>
#include <cstddef>
#include <string>

class LuaErrorText
{
public:
    /** The most bytes of an error's text kept(). */
    static constexpr std::size_t maxBytes = 1024;

    /** The text of an error value: a string's bytes, a number as Lua writes it ("%.14g"), and for
        any other value a description of its type. Raises nothing and allocates no Lua memory. */
    static std::string describe (lua_State* L, int index);

    /** Keeps the place, then the bytes (without allocating). */
    void keep (const ScriptErrorPlace::Place& place, const char* bytes, std::size_t length) noexcept;

    /** Keeps a text of our own. */
    void keepText (const char* text) noexcept;

    /** Forgets what was kept. */
    void clear() noexcept;

    /** The first bytes of what was kept (at most maxBytes, followed by a zero byte), and the length
        of the whole text. */
    const char* data() const noexcept { return text.data(); }
    std::size_t length() const noexcept { return wholeLength; }

    using WrittenValue = std::array<char, 64>;

    /** The bytes of an error value: a string's own, or the text written into `written` for any
        other value. */
    static const char* bytesOf (lua_State* L, int index, WrittenValue& written, std::size_t& length) noexcept;

private:
    std::array<char, maxBytes + 1> text {};
    std::size_t wholeLength = 0;
};
