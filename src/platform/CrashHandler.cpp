#include "platform/CrashHandler.h"

#include "platform/FaultOrigin.h"
#include "platform/ResidentLibrary.h"
#include "platform/SignalHandOn.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>

namespace
{
constexpr int crashSignals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };
constexpr int numCrashSignals = (int) (sizeof (crashSignals) / sizeof (crashSignals[0]));

std::atomic<juce::SystemStats::CrashHandlerFunction> programCrashHandler { nullptr };
std::atomic<bool> crashReported { false };

// Per signal: whether this library's action stands in the process's chain of actions (in front,
// or behind a later one that may hand on to it), and the action it replaced there. Written on the
// message thread before the action goes in; read by the handler.
struct sigaction actionsBeforeCrashHandler[numCrashSignals];
std::atomic<bool> inChain[numCrashSignals];
std::mutex crashHandlerLock;

void onCrashSignal (int signalNumber, siginfo_t* info, void* context);

bool isCrashHandlerAction (const struct sigaction& action) noexcept
{
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == onCrashSignal;
}

int crashSignalIndex (int signalNumber) noexcept
{
    for (int i = 0; i < numCrashSignals; ++i)
        if (crashSignals[i] == signalNumber)
            return i;

    return -1;
}

void onCrashSignal (int signalNumber, siginfo_t* info, void* context)
{
    const int index = crashSignalIndex (signalNumber);
    const auto* before = index >= 0 ? &actionsBeforeCrashHandler[index] : nullptr;

    if (! FaultOrigin::isOwnFault (info, context))
    {
        handSignalOn (before, signalNumber, info, context);
        return;
    }

    // One report: a second fault (another thread's, or one in the report itself) goes on unsaid.
    if (auto handler = programCrashHandler.load(); handler != nullptr && ! crashReported.exchange (true))
        handler ((void*) (juce::pointer_sized_int) signalNumber);

    // Given back for good: this library's action is out of the chain from here on, unless a later
    // action (which stays in front) hands on to it again.
    if (index >= 0)
    {
        struct sigaction now = {};

        if (::sigaction (signalNumber, nullptr, &now) == 0 && isCrashHandlerAction (now))
            inChain[index].store (false);
    }

    giveSignalBack (before, signalNumber, info);
}
} // namespace

bool installCrashHandler (juce::SystemStats::CrashHandlerFunction handler)
{
    if (const char* off = std::getenv (crashHandlerSwitchVariable); off != nullptr && *off != '\0')
        return false;

    FaultOrigin::prepare();
    programCrashHandler = handler;

    const std::lock_guard<std::mutex> lock (crashHandlerLock);

    for (int i = 0; i < numCrashSignals; ++i)
    {
        // Where this action still stands (in front, or behind a later one that may call it), it
        // stays: installed again in front of a later one that hands on to it, it would be handed
        // its own signal for ever.
        if (inChain[i].load())
            continue;

        struct sigaction found = {};

        if (::sigaction (crashSignals[i], nullptr, &found) != 0)
            continue;

        // An action of this library's own is never the one before it (a stale record would hand
        // each signal back to the handler itself): nothing is known before it then.
        if (isCrashHandlerAction (found))
        {
            found = {};
            found.sa_handler = SIG_DFL;
            sigemptyset (&found.sa_mask);
        }

        actionsBeforeCrashHandler[i] = found;

        struct sigaction action = {};
        action.sa_sigaction = onCrashSignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset (&action.sa_mask);

        if (::sigaction (crashSignals[i], &action, nullptr) == 0)
            inChain[i].store (true);
    }

    return true;
}

void removeCrashHandler()
{
    const std::lock_guard<std::mutex> lock (crashHandlerLock);
    bool leftBehind = false;

    for (int i = 0; i < numCrashSignals; ++i)
    {
        if (! inChain[i].load())
            continue;

        struct sigaction now = {};

        if (::sigaction (crashSignals[i], nullptr, &now) != 0)
        {
            leftBehind = true;
            continue;
        }

        // A later action stands in front and may hand on to this one: it stays, and so does the
        // code it runs.
        if (! isCrashHandlerAction (now))
        {
            leftBehind = true;
            continue;
        }

        inChain[i].store (false);
        ::sigaction (crashSignals[i], &actionsBeforeCrashHandler[i], nullptr);
    }

    if (leftBehind)
        keepLibraryLoadedForGood (reinterpret_cast<const void*> (&onCrashSignal));
}
