#pragma once

// Contains the faults of code the program does not trust (native effect modules): a call made
// through FaultGuard::call() that raises SIGSEGV, SIGBUS, SIGFPE or SIGILL on the calling thread
// returns false instead of ending the process. The guard jumps out of the faulting code at once;
// whatever that code was doing is abandoned, so the caller must never call into it again (a lock
// it held stays held, memory it was writing stays half-written).
//
// A fault outside any guarded call, a fault raised by another thread, and a signal sent with kill()
// go on to the action installed before the guard's (the crash handler's), as the kernel would have
// delivered them to it (SignalHandOn): the guard's action takes that action's stack, mask and
// flags, an ignored signal stays ignored, and the system's action ends the process as it would
// have. A contained fault leaves the thread's signal mask as the fault found it, and the guard in
// place where the kernel reset it as it delivered the fault. Installed again in front of a handler
// installed after it, the guard keeps both places: a signal that handler hands back to the guard
// goes on to the one the guard replaced first, never round again. Once installed, the guard stays
// in the process's chain of actions, and the library it lives in stays loaded for good (a host's
// unload would leave the actions installed after it calling into unmapped code).
//
// A guarded call may carry an epitaph: a line made in advance and a descriptor opened in advance.
// When the call faults, or ends the process with abort() (SIGABRT is watched, not contained), the
// handler writes the line with write(2) alone before it jumps back or passes the signal on, so the
// next start knows which code did it, whichever thread it ran on. A stack overflow is a fault like
// any other on a thread that has a signal stack, where the action before the guard takes its
// signals there (or is the system's action, or ignores them): install() gives the message thread a
// signal stack when it has none, and giveSignalStack() the render thread.
//
// Not contained: an endless loop, a stack overflow on a thread without a signal stack or where the
// action before the guard takes its signals on the thread's own stack, memory the code corrupts
// without faulting, exit() or abort(), threads the code starts, and anything it does while the
// dynamic loader runs it (library constructors). Not recorded: exit(), _exit() and a kill by
// another process (SIGKILL).
//
// Threads: install() on the message thread; call() from any thread, without allocating, locking
// or making a system call (at most 32 threads guarded at the same time; beyond that a call runs
// unguarded; a fault it contains makes one or two, to put back the signal mask and the guard);
// giveSignalStack() from any thread, without allocating (system calls on its first call only).

#include <cstddef>

namespace FaultGuard
{
/** Installs the guard's signal handler for the four fault signals and SIGABRT, chained to the
    handlers found there; again after someone replaced it. Does nothing when it is in place. Gives
    the calling thread a signal stack when it has none. True when the guard is active. Message
    thread. */
bool install();

/** Whether the guard's handler is in place for all its signals. */
bool isInstalled();

/** Gives the calling thread one of the signal stacks install() set aside (16), unless it has a
    signal stack already: a stack overflow inside a guarded call on that thread is then a
    contained fault. The stack goes back to the others when the thread ends. True when the thread
    has a signal stack. Any thread (the render thread too: the first call on a thread makes one or
    two system calls and sets a thread-specific value, nothing allocated; later calls only read that
    value). */
bool giveSignalStack() noexcept;

/** What a guarded call leaves behind when its code faults or aborts: `length` bytes at `text`,
    written in one write(2) to `descriptor` (best opened with O_APPEND). Both must outlive every
    call that carries it. */
struct Epitaph
{
    int descriptor = -1;
    const char* text = nullptr;
    std::size_t length = 0;
};

using Function = void (*) (void* context);

/** Runs function (context). True when it returned; false when it faulted, with the signal's
    number in *faultSignal when given. Nested calls on one thread are fine; the innermost call's
    epitaph is the one written. An exception leaves through it (the unwinding of a thread a host
    cancels: ThreadCancellation) with the call's guard taken down. */
bool call (Function function, void* context, int* faultSignal = nullptr, const Epitaph* epitaph = nullptr);

/** call() for a callable object. The callable must not own anything that needs destroying, since
    a fault skips its remaining code. */
template <typename Callable>
bool run (Callable& callable, int* faultSignal = nullptr, const Epitaph* epitaph = nullptr)
{
    return call ([] (void* context) { (*static_cast<Callable*> (context))(); }, &callable, faultSignal, epitaph);
}
} // namespace FaultGuard
