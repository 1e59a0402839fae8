#pragma once

// The process-wide crash handler: on SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT or SIGSYS the
// handler runs on the thread that received the signal, in the signal's context (system calls
// interrupted by these signals are not restarted). A fault of the program's own code
// (FaultOrigin: its faulting instruction in the program, or in a library the program called) goes
// to the program's handler, once in the process's life; then the signal goes back to whatever
// handled it before the program came (the host's own crash handler, or the system's action, which
// ends the process with the signal and its core dump), as if the program's handler had never been
// there. Any other (a crash in the host's own code, its callbacks that the program called among
// it, a signal another process sent) is not the program's: it goes on to that same action, and
// the program's handler hears nothing of it.
//
// The handler is installed for the image this code is linked into (a second plug-in format of the
// program in the same host has its own, which hands on what is not its own to the first) while the
// program has something to report on: a host unloads a plug-in's library once it has freed the
// last instance, and removeCrashHandler() then puts back, for each signal, the action the
// program's replaced where the program's still stands in front. Where a later action stands in
// front (which may hand on to the program's), the program's stays where it is, and its library
// stays loaded for good, so that no action is left pointing into unmapped code; installed again,
// it keeps that place rather than go in front of an action that hands signals back to it. An
// action of the program's own is never recorded as the one before it.
//
// Setting the environment variable PELVANORE_NO_CRASH_HANDLER to a non-empty value keeps the
// handler out, so that tests, sanitizers and debuggers see crashes themselves.
//
// Message thread (installation and removal); the handler runs on any thread.

#include <juce_core/juce_core.h>

inline constexpr const char* crashHandlerSwitchVariable = "PELVANORE_NO_CRASH_HANDLER";

/** Installs handler for the program's own faults unless the environment switches it off (a call
    while the program's action is in place replaces the program's handler only); true when
    installed. The argument the handler receives is the signal number. */
bool installCrashHandler (juce::SystemStats::CrashHandlerFunction handler);

/** Takes the program's action out of each signal where it stands in front, putting back the one
    it replaced; keeps the library loaded for good where it cannot. Message thread. */
void removeCrashHandler();
