#pragma once

// Contains the faults of code the program does not trust (native effect modules): a call made
// through FaultGuard::call() that raises SIGSEGV, SIGBUS, SIGFPE or SIGILL on the calling thread
// returns false instead of ending the process. The guard jumps out of the faulting code at once;
// whatever that code was doing is abandoned, so the caller must never call into it again (a lock
// it held stays held, memory it was writing stays half-written).
//
// A fault outside any guarded call, a fault raised by another thread, and a signal sent with kill()
// go on to the handler installed before the guard's (the crash handler), or end the process as
// they would have.
//
// Not contained: an endless loop, a stack overflow, memory the code corrupts without faulting,
// exit() or abort(), threads the code starts, and anything it does while the dynamic loader runs
// it (library constructors).
//
// Threads: install() on the message thread; call() from any thread, without allocating, locking
// or making a system call (at most 32 threads guarded at the same time; beyond that a call runs
// unguarded).

namespace FaultGuard
{
/** Installs the guard's signal handler for the four fault signals, chained to the handlers found
    there; again after someone replaced it. Does nothing when it is in place. True when the guard
    is active. Message thread. */
bool install();

/** Whether the guard's handler is in place for all four signals. */
bool isInstalled();

using Function = void (*) (void* context);

/** Runs function (context). True when it returned; false when it faulted, with the signal's
    number in *faultSignal when given. Nested calls on one thread are fine. */
bool call (Function function, void* context, int* faultSignal = nullptr) noexcept;

/** call() for a callable object. The callable must not own anything that needs destroying, since
    a fault skips its remaining code. */
template <typename Callable>
bool run (Callable& callable, int* faultSignal = nullptr) noexcept
{
    return call ([] (void* context) { (*static_cast<Callable*> (context))(); }, &callable, faultSignal);
}
} // namespace FaultGuard
