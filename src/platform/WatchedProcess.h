#pragma once

// A program started as a child process whose end is known in full: whether it exited, with its
// exit code, or was ended by a signal, and by which (JUCE's ChildProcess tells a signal from an
// exit code of 0 only by its zero). Nothing waits unless asked to: poll() looks and returns at
// once, so a message thread can watch a child on its timer.
//
// The child starts with the parent's environment, its standard input, output and error on
// /dev/null, through posix_spawn (nothing runs between the fork and the program's start).
//
// Threads: one object on one thread at a time; several objects on several threads at once.

#include <juce_core/juce_core.h>

#include <sys/types.h>

class WatchedProcess
{
public:
    enum class State
    {
        notStarted, // never started, or the start failed
        running,
        exited,    // ended by its own exit: getExitCode()
        signalled, // ended by a signal (a crash, or a kill): getSignal()
    };

    WatchedProcess() = default;

    /** Kills a child still running and collects it. */
    ~WatchedProcess();

    /** Starts the executable (the first argument, an absolute path) with the other arguments;
        false when no process could be started (nothing then runs). */
    bool start (const juce::StringArray& arguments);

    /** The child's state now, without waiting. */
    State poll();

    /** Waits up to timeoutMs for the child to end (looking every pollIntervalMs); its state then. */
    State waitFor (int timeoutMs);

    /** Kills the child (SIGKILL) and collects it; nothing for a child that has ended. */
    void kill();

    State getState() const noexcept { return state; }
    int getExitCode() const noexcept { return exitCode; }
    int getSignal() const noexcept { return signalNumber; }

    /** A signal's name as the system abbreviates it, with "SIG" ("SIGSEGV"), or "signal N". */
    static juce::String describeSignal (int signal);

    static constexpr int pollIntervalMs = 20;

private:
    pid_t pid = 0;
    State state = State::notStarted;
    int exitCode = 0;
    int signalNumber = 0;

    JUCE_DECLARE_NON_COPYABLE (WatchedProcess)
};
