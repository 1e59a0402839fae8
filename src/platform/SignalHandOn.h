#pragma once

// Handing a signal that a handler does not take on to the action installed before it: that
// action's handler is called (with the signal's information and context when it takes them);
// with no handler there, the system's action comes back, and the signal is raised again when it
// was sent (by kill(), raise() or abort()), while a fault comes again by itself when the faulting
// instruction runs again once the handler has returned, and ends the process as it would have.
//
// Signal context: no allocation, no lock.

#include <csignal>

/** previous may be null (nothing known: the system's action). */
void handSignalOn (const struct sigaction* previous, int signal, siginfo_t* info, void* context) noexcept;
