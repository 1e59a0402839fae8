#pragma once

// The clock's bound on a script's call (or on a block's callbacks together): a moment of the
// monotonic clock, in live play; or an amount of the calling thread's processor time, where the
// instruction count is the rule and the clock bounds only what the count cannot see (an offline
// render's blocks, the calls off the audio thread). A processor-time bound is first read as a
// moment of the monotonic clock as far ahead as the time it allows (a cheap reading); once that is
// passed, the thread's processor time (a system call) says how much is left, and the time the
// thread waited meanwhile (a busy machine) is given back as a later moment.
//
// Threads: the thread that runs the script, under the script lock.

#include <cstdint>

class ScriptDeadline
{
public:
    /** The monotonic clock the bound is given in, in nanoseconds. [any thread] */
    static std::int64_t clockNow() noexcept;

    /** The processor time the calling thread has run, in nanoseconds (a system call). */
    static std::int64_t threadProcessorNow() noexcept;

    /** Ends at clockNow()'s momentNs (0: no bound). With processorNs, the bound is processor time
        instead: it ends once the thread has run processorNs from here (momentNs is then the
        first moment at which that is read). */
    void set (std::int64_t momentNs, std::int64_t processorNs = 0) noexcept;

    /** No bound. */
    void clear() noexcept { set (0); }

    bool isSet() const noexcept { return moment != 0; }

    /** Whether the bound is processor time (an offline render, a call off the audio thread). */
    bool isProcessorTime() const noexcept { return processorMoment != 0; }

    /** True once the bound is passed. */
    bool isPast() noexcept;

private:
    std::int64_t moment = 0;          // clockNow()'s time, 0: none
    std::int64_t processorMoment = 0; // threadProcessorNow()'s time, 0: none (the moment alone)
};
