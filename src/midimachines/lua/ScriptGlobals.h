#pragma once

// A script's globals as the machine's parameters: number and string values read and written by
// name through raw accesses of the global table, so that no metamethod of the script runs. A
// widget's value lives in the global named after it (LuaMidiProcessor).
//
// Threads: get and set on the message thread; each takes the script lock, waiting, for its one
// access, and runs it on the message thread's instruction budget. peekNumber() is for a caller
// that already holds the script lock (a render block or a message-thread access) and takes none.

#include "midimachines/lua/LuaInterpreter.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

class ScriptGlobals
{
public:
    ScriptGlobals (juce::CriticalSection& scriptLock, LuaInterpreter& interpreter) noexcept;

    /** The global's value when it holds a number (a numeric string does not count). */
    std::optional<double> getNumber (const std::string& name);

    /** The global's bytes when it holds a string. */
    std::optional<std::string> getString (const std::string& name);

    /** Sets the global to a number or to a string; false when the interpreter failed (memory). */
    bool setNumber (const std::string& name, double value);
    bool setString (const std::string& name, const std::string& value);

    /** The number the global holds, 0 for anything else. Allocates from the interpreter's pool
        only. */
    double peekNumber (const std::string& name);

private:
    /** Runs access (L) in a protected call with the global table and the name pushed, under the
        script lock; false when the interpreter is closed or failed. */
    template <typename Access>
    bool access (const std::string& name, Access&& access);

    juce::CriticalSection& lock;
    LuaInterpreter& interpreter;
};
