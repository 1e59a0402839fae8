#pragma once

// Handing a signal that a handler does not keep on to the action installed before it.
//
// handSignalOn() calls that action's handler from here (with the signal's information and context
// when it takes them; a handler installed to be reset when it runs finds the system's action back
// in place, as it would have); with no handler there, the system's action comes back, and the
// signal is raised again when it was sent (by kill(), raise() or abort()) or trapped a system call
// (SIGSYS of a seccomp filter, whose call does not run again), while a fault comes again by itself
// when the faulting instruction runs again once the handler has returned, and ends the process as
// it would have. The handler that called it stays in place.
//
// giveSignalBack() puts the action installed before back in place for good and lets the signal
// come to it as if the handler had never been there: a fault comes again when the faulting
// instruction runs again once the handler has returned, and any other signal (one that was sent,
// a trapped system call) is raised again. Whatever handled the signal before (a host's crash
// handler, or the system's action with its core dump) then takes it on a stack of its own.
//
// Signal context: no allocation, no lock.

#include <csignal>

/** previous may be null (nothing known: the system's action). */
void handSignalOn (const struct sigaction* previous, int signal, siginfo_t* info, void* context) noexcept;

/** previous may be null (nothing known: the system's action). The caller returns from its handler
    at once afterwards. */
void giveSignalBack (const struct sigaction* previous, int signal, const siginfo_t* info) noexcept;
