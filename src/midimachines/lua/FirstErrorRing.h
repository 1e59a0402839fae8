#pragma once

// The errors a script's callbacks raise, said once per kind: a kind is the callback that raised
// and the place of the script the error names (its line; a message without a place is a kind by
// its text). The first error of each kind waits in a small ring for the log, in the words Lua gave
// it (the place first); the same kind again is only counted, as is every new kind once
// maxSaidErrors kinds were said.
//
// Threads: isFirst() and push() on the thread that runs the callback (the render thread during
// play, the message thread for OnStart and file callbacks), always under the script lock (one
// writer at a time); pop() on the message thread (one reader), which never waits for the writer;
// getRepeated() on any thread.

#include "model/StringFifo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class FirstErrorRing
{
public:
    /** Different kinds that are said; later new ones are only counted. */
    static constexpr int maxSaidErrors = 32;

    /** Every slot holds lineBytes from the start: the caller pushes lines no longer than that. */
    explicit FirstErrorRing (std::size_t lineBytes);

    /** Under the script lock: true, remembering the kind, when the error (message, as Lua wrote it)
        is the first of its kind raised by the callback; false, counting it, when its kind was said
        or no more kinds are. */
    bool isFirst (int callback, const char* message, std::size_t length) noexcept;

    /** Under the script lock: a first error, as the console keeps it, to wait for the log; a full
        ring drops it. */
    void push (const char* line, std::size_t length) noexcept { reports.push (line, length); }

    /** Message thread: moves out the oldest error that waits; false when none waits. */
    bool pop (std::string& message) { return reports.pop (message); }

    /** Errors that were not said, being repeats or past maxSaidErrors kinds. Any thread. */
    int getRepeated() const noexcept { return repeated.load(); }

    /** The line number and the rest of an error message whose place is the script's text (Lua's
        "[string \"...\"]:12: message"); nothing for any other message. An error that passed
        through places of the script's text on its way out (coroutine.wrap puts its caller's
        before the coroutine's, a script raising a caught error again its own) is placed where it
        arose: the innermost of them, at the start of the rest. */
    static std::optional<std::pair<int, std::string>> splitErrorPlace (const std::string& message);

private:
    static constexpr int reportSlots = 8; // holds 7 errors for the log

    std::array<std::uint64_t, maxSaidErrors> saidKinds {};
    int numSaidKinds = 0;
    std::atomic<int> repeated { 0 };
    StringFifo reports;

    JUCE_DECLARE_NON_COPYABLE (FirstErrorRing)
};
