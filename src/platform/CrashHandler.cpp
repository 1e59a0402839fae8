#include "platform/CrashHandler.h"

#include "platform/CrashReport.h"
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

/** Whether an action stands in front that may still hand the signal on to this library's: this
    one, or a later one with a handler. With the system's action or an ignored signal in front (put
    there by the kernel as it delivered the signal to an action that resets itself, by the system's
    action coming back, by abort(), or by the host), nothing reaches this one any more. */
bool mayReachCrashHandler (const struct sigaction& front) noexcept
{
    return hasHandler (front);
}

/** Records that this library's action is out of the chain once nothing can reach it any more. */
void leaveChainWhenUnreachable (int index, int signalNumber) noexcept
{
    struct sigaction front = {};

    if (::sigaction (signalNumber, nullptr, &front) == 0 && ! mayReachCrashHandler (front))
        inChain[index].store (false);
}

void onCrashSignal (int signalNumber, siginfo_t* info, void* context)
{
    const int index = crashSignalIndex (signalNumber);
    const auto* before = index >= 0 ? &actionsBeforeCrashHandler[index] : nullptr;

    // One report: a second fault (another thread's, or one in the report itself) goes on unsaid.
    // The program's own fault then goes on like any other signal, to the action before this one,
    // which handles it as it would have without the program; no action is installed or put back on
    // the way, so a later action that handed the signal on to this one keeps its place in front.
    // On a host's signal stack too small for it, the report is left out rather than overflow the
    // stack the host's own handler runs on next.
    if (FaultOrigin::isOwnFault (info, context) && CrashReport::fitsOnThisStack())
        if (auto handler = programCrashHandler.load(); handler != nullptr && ! crashReported.exchange (true))
            handler ((void*) (juce::pointer_sized_int) signalNumber);

    if (index >= 0)
        leaveChainWhenUnreachable (index, signalNumber);

    handSignalOn (before, signalNumber, info, context);

    if (index >= 0)
        leaveChainWhenUnreachable (index, signalNumber);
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
        struct sigaction found = {};

        if (::sigaction (crashSignals[i], nullptr, &found) != 0)
            continue;

        // Where this action still stands (in front, or behind a later one that may call it), it
        // stays: installed again in front of a later one that hands on to it, it would be handed
        // its own signal for ever.
        if (inChain[i].load() && mayReachCrashHandler (found))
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

        // The kernel delivers each signal to this action as it would have to the one before: on
        // its stack, with its mask and flags.
        const auto action = actionInFrontOf (found, onCrashSignal);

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

        if (isCrashHandlerAction (now))
        {
            inChain[i].store (false);
            ::sigaction (crashSignals[i], &actionsBeforeCrashHandler[i], nullptr);
            continue;
        }

        // The system's action or an ignored signal in front: this one is out of the chain, and what
        // stands there now stays.
        if (! mayReachCrashHandler (now))
        {
            inChain[i].store (false);
            continue;
        }

        // A later action stands in front and may hand on to this one: it stays, and so does the
        // code it runs.
        leftBehind = true;
    }

    if (leftBehind)
        keepLibraryLoadedForGood (reinterpret_cast<const void*> (&onCrashSignal));
}
