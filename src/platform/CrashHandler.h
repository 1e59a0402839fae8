#pragma once

// The process-wide crash handler: on SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT or SIGSYS the
// handler runs on the thread that received the signal, in the signal's context, and the process
// then kills itself with SIGKILL (system calls interrupted by these signals are not restarted).
// JUCE's application crash handler facility does the installing.
//
// Setting the environment variable PELVANORE_NO_CRASH_HANDLER to a non-empty value keeps the
// handler out, so that tests, sanitizers and debuggers see crashes themselves.
//
// Message thread (installation); the handler runs on any thread.

#include <juce_core/juce_core.h>

inline constexpr const char* crashHandlerSwitchVariable = "PELVANORE_NO_CRASH_HANDLER";

/** Installs handler unless the environment switches it off; true when installed. The argument
    the handler receives is the signal number. */
bool installCrashHandler (juce::SystemStats::CrashHandlerFunction handler);
