#pragma once

// The crashing host's own signal handling, done as hosts and the libraries they carry do it, and
// what the host then does to itself: the steps of pelvanore_crashing_host that are not about the
// plug-in's instances (CrashingHost.cpp lists them all). Every handler here writes with write(2)
// alone; a handler that ends the host ends it with ownHandlerStatus.
//
// The host's main thread only (the threads a step starts are its own).

#include <csignal>
#include <string>

namespace HostSignals
{
inline constexpr int ownHandlerStatus = 42;

/** The status the host ends with when a step waited for the loader's lock that a thread of its own
    held (the crash handler must never wait for it). */
inline constexpr int waitedForLoaderStatus = 3;

/** Sets the folder the host's own modules are in (the host's). */
void setModuleFolder (const std::string& folder);

/** Whether name is one of the steps run here. */
bool isStep (const std::string& name);

/** Runs a step; false when it failed (said on the standard error). */
bool run (const std::string& name);

/** Runs crash() at a point the recovering handlers jump back to: true when a handler jumped back
    there (the step then prints "recovered"). */
bool recover (void (*crash) (void*), void* context);

/** The SIGSEGV action the host's own steps left in place. */
const struct sigaction& hostsSegvAction();

/** Writes a line with write(2) alone. */
void say (const char* text);
} // namespace HostSignals
