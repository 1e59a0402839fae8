#pragma once

// How a signal handler that stands in front of the action installed before it (the crash handler
// in front of the host's, the fault guard in front of the crash handler) stays invisible to that
// action, for every signal it does not keep.
//
// actionInFrontOf() is the action to install: the kernel then delivers each signal to the handler
// as it would have to the action before, on the same stack (the signal stack where that action
// takes its signals there), with the same mask (that action's sa_mask, and the signal itself unless
// it has SA_NODEFER), restarting the same interrupted system calls, and reset to the system's action
// on delivery where that action is. In front of the system's action or of an ignored signal, the
// handler takes its signals on the thread's signal stack when it has one (a stack overflow then
// reaches it), and in front of an ignored signal it restarts what a dropped signal interrupted.
//
// handSignalOn() then passes the signal on, from inside the handler, as the kernel would have:
//  - to the action's handler, called from here (with the signal's information and context when it
//    takes them), on the stack and with the mask the kernel gave the handler that calls it: its
//    return goes back through the kernel, which puts back the interrupted mask, and a jump out of
//    it leaves the mask the kernel would have left;
//  - ignored (SIG_IGN): a signal that was sent is dropped; a fault the kernel raised in an
//    instruction, or a system call a seccomp filter trapped, ends the process with the system's
//    action, as the kernel's forced delivery of an ignored fault does;
//  - the system's action (SIG_DFL): put back in place, and the signal raised again when it was sent
//    or trapped a system call; a fault comes again by itself when the faulting instruction runs
//    again once the handler has returned. Every signal handed on here ends the process by default.
// Only the system's action coming back changes the process's actions: nothing is installed or put
// back on the way to a handler, so an action installed later, which stands in front and hands its
// signals on to the handler that calls this, keeps its place.
//
// actionInFrontOf() outside signals; handSignalOn() in signal context: no allocation, no lock.

#include <csignal>

using SignalHandler = void (*) (int signal, siginfo_t* info, void* context);

/** The action that puts handler in front of previous, handing on what it does not keep. */
struct sigaction actionInFrontOf (const struct sigaction& previous, SignalHandler handler) noexcept;

/** Whether the action calls a handler (neither the system's action nor ignored). */
bool hasHandler (const struct sigaction& action) noexcept;

/** Hands the signal on to previous; null: nothing known, the system's action. */
void handSignalOn (const struct sigaction* previous, int signal, siginfo_t* info, void* context) noexcept;
