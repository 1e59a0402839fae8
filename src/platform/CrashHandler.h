#pragma once

// The process-wide crash handler: on SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT or SIGSYS the
// handler runs on the thread that received the signal, in the signal's context. It stands in front
// of the action it replaced (the host's own crash handler, or the system's action) and stays
// invisible to it: the kernel delivers each signal to it as it would have to that action, on the
// same stack (the thread's signal stack where that action takes its signals there), with the same
// mask and flags (SignalHandOn). A fault of the program's own code (FaultOrigin: its faulting
// instruction in the program, or in a library the program called) goes to the program's handler,
// once in the process's life. Then that signal, and any other (a crash in the host's own code, its
// callbacks that the program called among it, a signal sent with kill()), goes on to that action
// as the kernel would have delivered it: its handler is called on the stack and with the mask it
// would have had, an ignored signal stays ignored (a fault the kernel forces on the thread ends the
// process, as it would have), and the system's action ends the process with the signal and its
// core dump. The program's handler hears nothing of what is not the program's. Where the program's
// action stands in front of the system's action or of an ignored signal, it takes its signals on
// the thread's signal stack, so that a stack overflow of the program's own is reported on a thread
// that has one; where the action before resets itself as it runs, the kernel resets the program's
// action in its place.
//
// Nothing on the way installs or puts back an action, so an action installed later, which stands
// in front and hands signals on to the program's, keeps its place, and hands on through it again.
// Neither the judging of a fault nor the report waits for a lock another thread may hold, the
// dynamic loader's among them (FaultOrigin, CrashReport); on a host's signal stack too small for
// it, the report is left out rather than overflow the stack the host's own handler runs on next.
//
// The handler is installed for the image this code is linked into (a second plug-in format of the
// program in the same host has its own, which hands on what is not its own to the first) while the
// program has something to report on: a host unloads a plug-in's library once it has freed the
// last instance, and removeCrashHandler() then puts back, for each signal, the action the
// program's replaced where the program's still stands in front. Where a later action with a
// handler stands in front (which may hand on to the program's), the program's stays where it is,
// and its library stays loaded for good, so that no action is left pointing into unmapped code;
// installed again, it keeps that place rather than go in front of an action that hands signals
// back to it. Where the system's action or an ignored signal stands in front instead (the kernel
// reset an action that resets itself, or the host chose so), nothing reaches the program's action
// any more: it is out of the chain, and what stands there stays. An action of the program's own is
// never recorded as the one before it.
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
