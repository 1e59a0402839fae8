#pragma once

// What a script's os.clock answers: the processor time the program has used, in seconds. Off the
// audio thread that is a reading of the system's (a system call); in an audio callback, where no
// system call is made, it is the last reading plus the time passed since by the monotonic clock,
// which runs on while the program waits and so may run ahead of the processor time. Either way an
// answer is never below one given before, so a script that times itself never sees time go back;
// and the work between blocks takes a fresh reading once a callback has asked (refresh()), so that
// the callbacks' answers stay near the processor time.
//
// Threads: used inside the interpreter's calls and its work between blocks, under the script lock.

#include <cstdint>

class ScriptProcessorClock
{
public:
    ScriptProcessorClock() noexcept;

    /** Off the audio thread: a fresh reading (a system call). */
    double read() noexcept;

    /** In an audio callback: the last reading plus the time passed since. No system call. */
    double estimate() noexcept;

    /** Whether a callback asked since the last reading. */
    bool wantsReading() const noexcept { return estimated; }

    /** Between blocks, off the audio thread (or on an offline render's thread): a fresh reading for
        the callbacks to come, without an answer. */
    void refresh() noexcept;

private:
    /** The answer, never below the last one. */
    double answer (double seconds) noexcept;

    double readingSeconds = 0.0; // the processor time at the last reading
    std::int64_t readAtNs = 0;   // and when that was, by LuaInterpreter::clockNow()
    double lastAnswer = 0.0;
    bool estimated = false;
};
