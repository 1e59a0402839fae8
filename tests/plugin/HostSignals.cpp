#include "HostSignals.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr int handledSignals[] = { SIGSEGV, SIGABRT };
constexpr int numProbes = 3;
constexpr std::size_t signalStackBytes = 32 * 1024; // a crash reporter's signal stack
constexpr unsigned loaderWaitSeconds = 20;          // far longer than any crash takes here

std::string moduleFolder = ".";
struct sigaction segvActionLeft = {};

void writeText (const char* text)
{
    const auto written = write (STDOUT_FILENO, text, std::strlen (text));
    (void) written;
}

//==============================================================================
// The host's handlers.

void ownCrashHandler (int, siginfo_t*, void*)
{
    writeText ("host's handler\n");
    _exit (HostSignals::ownHandlerStatus);
}

/** What the other library's handler found, per handled signal. */
struct sigaction chainedFound[2];

void chainedHandler (int signal, siginfo_t* info, void* context)
{
    writeText ("chained handler\n");
    const auto& found = chainedFound[signal == SIGSEGV ? 0 : 1];

    if (found.sa_handler != SIG_DFL && found.sa_handler != SIG_IGN)
    {
        if ((found.sa_flags & SA_SIGINFO) != 0)
            found.sa_sigaction (signal, info, context);
        else
            found.sa_handler (signal);

        return;
    }

    // The system's action: a fault comes again once this returns; abort() raises again.
    ::signal (signal, SIG_DFL);

    if (signal == SIGABRT)
        ::raise (signal);
}

sigjmp_buf recoveryPoint;
volatile sig_atomic_t recoveryArmed = 0;

/** A host that recovers from a crash in its own code or a plug-in's by jumping back to where it
    called it (and ends when it has nowhere to go back to). */
void recoveringHandler (int, siginfo_t*, void*)
{
    writeText ("host's handler\n");

    if (recoveryArmed == 0)
        _exit (HostSignals::ownHandlerStatus);

    recoveryArmed = 0;
    siglongjmp (recoveryPoint, 1);
}

jmp_buf probeJump;
volatile sig_atomic_t probeMaskSeen = 0;
volatile sig_atomic_t segvBlockedInHandler = 0, usr1BlockedInHandler = 0;

bool isBlocked (int signal)
{
    sigset_t mask;
    sigemptyset (&mask);
    pthread_sigmask (SIG_BLOCK, nullptr, &mask);
    return sigismember (&mask, signal) == 1;
}

/** A runtime's memory probe: a fault at a probed address jumps back with longjmp(), which leaves
    the mask the kernel set for the handler in place. */
void probeHandler (int, siginfo_t*, void*)
{
    if (probeMaskSeen == 0)
    {
        segvBlockedInHandler = isBlocked (SIGSEGV) ? 1 : 0;
        usr1BlockedInHandler = isBlocked (SIGUSR1) ? 1 : 0;
        probeMaskSeen = 1;
    }

    longjmp (probeJump, 1);
}

void returningHandler (int, siginfo_t*, void*)
{
    writeText ("host's handler returned\n");
}

struct Handler
{
    const char* step;
    void (*handler) (int, siginfo_t*, void*);
    unsigned flags;   // SA_RESETHAND is the sign bit
    bool bothSignals; // SIGSEGV and SIGABRT, or only the one it is for
    int signal;
};

const Handler handlers[] = {
    { "own-handler", ownCrashHandler, SA_SIGINFO, true, 0 },
    { "altstack-handler", ownCrashHandler, SA_SIGINFO | SA_ONSTACK, true, 0 },
    { "chained-handler", chainedHandler, SA_SIGINFO, true, 0 },
    { "recovering-handler", recoveringHandler, SA_SIGINFO, true, 0 },
    { "one-shot-handler", recoveringHandler, SA_SIGINFO | (unsigned) SA_RESETHAND, true, 0 },
    { "probe-handler", probeHandler, SA_SIGINFO | SA_NODEFER, false, SIGSEGV },
    { "restart-handler", returningHandler, SA_SIGINFO | SA_RESTART, false, SIGABRT },
};

const char* nameOfHandler (const struct sigaction& action)
{
    if (action.sa_handler == SIG_DFL)
        return "system's action";

    if (action.sa_handler == SIG_IGN)
        return "ignored";

    if (action.sa_sigaction == chainedHandler)
        return "chained handler";

    for (const auto& h : handlers)
        if (action.sa_sigaction == h.handler)
            return "host's handler";

    return "another handler";
}

bool giveThisThreadASignalStack()
{
    stack_t stack = {};
    stack.ss_sp = mmap (nullptr, signalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    stack.ss_size = signalStackBytes;
    return stack.ss_sp != MAP_FAILED && sigaltstack (&stack, nullptr) == 0;
}

bool install (const Handler& h)
{
    if (std::strcmp (h.step, "altstack-handler") == 0 && ! giveThisThreadASignalStack())
        return false;

    for (int i = 0; i < 2; ++i)
    {
        const int signal = h.bothSignals ? handledSignals[i] : h.signal;

        if (! h.bothSignals && i > 0)
            break;

        struct sigaction action = {};
        action.sa_sigaction = h.handler;
        action.sa_flags = (int) h.flags;
        sigemptyset (&action.sa_mask);

        if (h.handler == probeHandler)
            sigaddset (&action.sa_mask, SIGUSR1);

        if (sigaction (signal, &action, h.handler == chainedHandler ? &chainedFound[i] : nullptr) != 0)
            return false;
    }

    return true;
}

//==============================================================================
// What the host does to itself.

/** The host's own faulty code: a write through a pointer it computed wrongly. */
__attribute__ ((noinline)) void writeThroughABadPointer (void*)
{
    volatile std::uintptr_t nowhere = 0;
    *reinterpret_cast<volatile int*> (nowhere) = 1;
}

volatile int one = 1;

/** The host's own endless recursion, as a parser of deep input may run into. */
__attribute__ ((noinline)) int recurseWithoutEnd (volatile char* previous)
{
    volatile char frame[1024];
    frame[0] = previous != nullptr ? previous[0] : 1;

    if (one == 0) // never: keeps the recursion from being endless to the compiler
        return 0;

    return recurseWithoutEnd (frame) + frame[0];
}

void* overflowOnAThreadWithASignalStack (void*)
{
    if (! giveThisThreadASignalStack())
        _exit (1);

    recurseWithoutEnd (nullptr);
    return nullptr;
}

bool probeMemory()
{
    auto* page = static_cast<volatile char*> (mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    volatile int recovered = 0;

    for (int i = 0; i < numProbes; ++i)
    {
        if (setjmp (probeJump) == 0)
            (void) page[i];
        else
            ++recovered;
    }

    std::printf ("probes recovered %d of %d\n", (int) recovered, numProbes);
    std::printf ("in the handler: SIGSEGV %s, SIGUSR1 %s\n", segvBlockedInHandler ? "blocked" : "open",
                 usr1BlockedInHandler ? "blocked" : "open");
    std::printf ("after the probes: SIGSEGV %s, SIGUSR1 %s\n", isBlocked (SIGSEGV) ? "blocked" : "open",
                 isBlocked (SIGUSR1) ? "blocked" : "open");
    std::fflush (stdout);
    return true;
}

/** Starts another process that runs body with this process's id and exits with what it answers:
    the child's id, or -1 where none could be started. */
template <typename Body>
pid_t startChild (Body body)
{
    std::fflush (stdout);
    const auto self = getpid();
    const auto child = fork();

    if (child == 0)
        _exit (body (self));

    return child;
}

void waitForChild (pid_t child)
{
    while (waitpid (child, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}

/** Another process sends the signal to this one, and is waited for. */
bool sendFromOutside (int signal)
{
    const auto child = startChild ([signal] (pid_t self) {
        ::kill (self, signal);
        return 0;
    });

    if (child < 0)
        return false;

    waitForChild (child);
    return true;
}

/** Reads a pipe while another process sends SIGABRT, then writes the byte the read waits for:
    says whether the read went on or the signal interrupted it. */
bool readWhileKilled()
{
    int pipeEnds[2];

    if (pipe (pipeEnds) != 0)
        return false;

    const auto child = startChild ([&pipeEnds] (pid_t self) {
        usleep (300 * 1000);
        ::kill (self, SIGABRT);
        usleep (300 * 1000);
        const char byte = 1;
        return write (pipeEnds[1], &byte, 1) == 1 ? 0 : 1;
    });

    if (child < 0)
        return false;

    char byte = 0;
    const auto got = read (pipeEnds[0], &byte, 1);
    const bool interrupted = got < 0 && errno == EINTR;
    std::puts (got == 1 ? "read went on" : interrupted ? "read interrupted" : "read failed");
    std::fflush (stdout);
    waitForChild (child);
    close (pipeEnds[0]);
    close (pipeEnds[1]);
    return got == 1 || interrupted;
}

//==============================================================================
// A thread of the host's that holds the dynamic loader's lock.

std::atomic<bool> holdingLoaderList { false };

/** A dl_iterate_phdr() callback that takes its time: the loader holds its list's lock meanwhile. */
int holdTheLoadersList (dl_phdr_info*, size_t, void*)
{
    holdingLoaderList = true;
    sleep (loaderWaitSeconds);
    writeText ("the crash waited for the loader's list\n");
    _exit (HostSignals::waitedForLoaderStatus);
}

void* iterateTheLoadersList (void*)
{
    dl_iterate_phdr (holdTheLoadersList, nullptr);
    return nullptr;
}

std::string waitingModulePath;

void* loadTheWaitingModule (void*)
{
    dlopen (waitingModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    return nullptr;
}

bool startHostThread (void* (*function) (void*) )
{
    pthread_t thread;

    if (pthread_create (&thread, nullptr, function, nullptr) != 0)
        return false;

    pthread_detach (thread);
    return true;
}

bool holdLoaderLock()
{
    // The module's constructor says so on this pipe once it runs, then waits in the loader.
    int pipeEnds[2];

    if (pipe (pipeEnds) != 0)
        return false;

    setenv ("PELVANORE_WAITING_MODULE_FD", std::to_string (pipeEnds[1]).c_str(), 1);
    waitingModulePath = moduleFolder + "/libpelvanore_waiting_host_module.so";

    if (! startHostThread (loadTheWaitingModule))
        return false;

    char byte = 0;
    return read (pipeEnds[0], &byte, 1) == 1;
}
} // namespace

void HostSignals::setModuleFolder (const std::string& folder)
{
    moduleFolder = folder;
    sigaction (SIGSEGV, nullptr, &segvActionLeft);
}

const struct sigaction& HostSignals::hostsSegvAction()
{
    return segvActionLeft;
}

void HostSignals::say (const char* text)
{
    writeText (text);
}

bool HostSignals::recover (void (*crash) (void*), void* context)
{
    if (sigsetjmp (recoveryPoint, 1) == 0)
    {
        recoveryArmed = 1;
        crash (context);
        recoveryArmed = 0;
        return false;
    }

    std::puts ("recovered");
    std::fflush (stdout);
    return true;
}

bool HostSignals::isStep (const std::string& name)
{
    for (const auto& h : handlers)
        if (name == h.step)
            return true;

    for (const char* step :
         { "ignore-abort", "ignore-segv", "crash-host", "abort-host", "crash-host-recovered", "overflow-host",
           "overflow-host-thread", "probe", "kill-abort", "kill-abort-outside", "kill-segv-outside",
           "read-while-killed", "front", "hold-loader-list", "hold-loader-lock" })
        if (name == step)
            return true;

    return false;
}

bool HostSignals::run (const std::string& name)
{
    for (const auto& h : handlers)
    {
        if (name == h.step)
        {
            const bool installed = install (h);
            sigaction (SIGSEGV, nullptr, &segvActionLeft);
            return installed;
        }
    }

    if (name == "ignore-abort" || name == "ignore-segv")
    {
        ::signal (name == "ignore-abort" ? SIGABRT : SIGSEGV, SIG_IGN);
        sigaction (SIGSEGV, nullptr, &segvActionLeft);
        return true;
    }

    if (name == "front")
    {
        struct sigaction now = {};
        sigaction (SIGSEGV, nullptr, &now);
        std::printf ("in front: %s\n", nameOfHandler (now));
        std::fflush (stdout);
        return true;
    }

    if (name == "probe")
        return probeMemory();

    if (name == "read-while-killed")
        return readWhileKilled();

    if (name == "kill-abort" || name == "kill-abort-outside" || name == "kill-segv-outside")
    {
        const int signal = name == "kill-segv-outside" ? SIGSEGV : SIGABRT;
        const bool sent = name == "kill-abort" ? ::kill (getpid(), signal) == 0 : sendFromOutside (signal);
        usleep (200 * 1000); // time for a signal on its way to another thread
        std::puts ("survived the signal");
        std::fflush (stdout);
        return sent;
    }

    if (name == "hold-loader-list")
    {
        if (! startHostThread (iterateTheLoadersList))
            return false;

        while (! holdingLoaderList)
            usleep (1000);

        return true;
    }

    if (name == "hold-loader-lock")
        return holdLoaderLock();

    if (name == "crash-host-recovered")
    {
        std::puts ("crashing");
        std::fflush (stdout);
        recover (writeThroughABadPointer, nullptr);
        return true;
    }

    // The crashes that end the host.
    std::puts ("crashing");
    std::fflush (stdout);

    if (name == "abort-host")
        std::abort();

    if (name == "overflow-host")
        recurseWithoutEnd (nullptr);

    if (name == "overflow-host-thread")
    {
        pthread_t thread;

        if (pthread_create (&thread, nullptr, overflowOnAThreadWithASignalStack, nullptr) != 0)
            return false;

        pthread_join (thread, nullptr);
    }

    writeThroughABadPointer (nullptr);
    return true;
}
