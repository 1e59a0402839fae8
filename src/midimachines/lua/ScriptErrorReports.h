#pragma once

// What a script's binding (LuaAPI) tells the author of errors: each error a callback raises goes
// to the script's console and, the first time of its kind (FirstErrorRing), waits for the log;
// during play a repeat is only counted, while each failed message-thread call (OnStart, a file's
// callback) is still said on the console. Lua's "not enough memory" is said with what a script may
// hold. Blocks that found the script busy are counted, and the first one is said.
//
// Threads: report() on the thread that ran the callback, under the script lock; a render-thread
// report allocates nothing. noteSkippedBlock() on the render thread without the lock. The counts
// on any thread; popReport() on the message thread.

#include "midimachines/lua/FirstErrorRing.h"
#include "midimachines/lua/ScriptConsole.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <string>

class LuaInterpreter;

class ScriptErrorReports
{
public:
    /** The console line the first skipped block writes. */
    static constexpr const char* skippedBlockNotice =
        "The script was busy off the audio thread (a file, a widget, OnStart or its garbage collection): a block "
        "played without it. Such blocks are counted and not said again.";

    ScriptErrorReports (ScriptConsole& console, const LuaInterpreter& interpreter);

    /** An error a callback raised (its first keptLength bytes at hand, of length in all), on the
        render thread or off it. */
    void report (int callback, bool onRenderThread, const char* message, std::size_t keptLength,
                 std::size_t length) noexcept;

    /** A notice of the system's own about the script, which the caller says once: on the console
        and, waiting with the errors, in the log. Allocates nothing. */
    void sayNotice (const std::string& notice, bool onRenderThread) noexcept;

    /** A render-thread call found the lock taken: counts it, says the first one. */
    void noteSkippedBlock() noexcept;

    /** A message that ends with Lua's "not enough memory", with that replaced by the
        interpreter's text (what a script may hold), into `text`; answers its length, or 0 for any
        other message. */
    std::size_t describeMemoryError (const char* message, std::size_t length,
                                     std::array<char, 2048>& text) const noexcept;

    int getSkippedBlocks() const noexcept { return skippedBlocks.load(); }
    int getRepeated() const noexcept { return firstErrors.getRepeated(); }

    /** Moves out the oldest error that waits for the log; false when none waits. */
    bool popReport (std::string& message) { return firstErrors.pop (message); }

    ScriptErrorReports (const ScriptErrorReports&) = delete;
    ScriptErrorReports& operator= (const ScriptErrorReports&) = delete;

private:
    ScriptConsole& console;
    const LuaInterpreter& interpreter;
    FirstErrorRing firstErrors { ScriptConsole::lineBytes };
    std::atomic<int> skippedBlocks { 0 };
    std::atomic<bool> skipSaid { false };
};
