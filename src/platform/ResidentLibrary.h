#pragma once

// Keeping the shared library that holds some code in the process for good. A plug-in's library
// is unloaded when the host frees its last instance (lilv does so); a handler of the library's
// that another handler may still call (a signal action or a libX11 handler that a later one
// chained to) must not leave a pointer into unmapped code behind. Where such a handler cannot be
// taken out, the library stays loaded instead: the host's later unload and load again then find
// the same copy, with its handlers and what they recorded.
//
// Any thread outside signals.

/** Keeps the shared library that holds code loaded until the process ends (nothing happens when
    code lies in the executable itself). */
void keepLibraryLoadedForGood (const void* code);
