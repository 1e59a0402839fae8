#pragma once

// A thread another thread cancels (pthread_cancel: a host stopping an audio thread that does not
// stop by itself, as JACK does) unwinds its stack with the C library's forced unwind, an exception
// of its own type (abi::__forced_unwind) that every frame must let pass: a handler that catches
// it and does not throw it again ends the process ("FATAL: exception not rethrown"), and so does a
// noexcept function it reaches. Every catch (...) a host's thread can run through therefore
// starts with ThreadCancellation::letPass(), and the functions on such a path that can meet one
// (a call into the script interpreter, a hosted module) are not noexcept.
//
// Threads: any; allocates nothing, takes no lock, makes no system call.

namespace ThreadCancellation
{
/** Inside a catch (...) handler: throws the caught exception again when it is the unwinding of a
    cancelled thread, and returns otherwise. */
void letPass();
} // namespace ThreadCancellation
