#include "platform/CrashHandler.h"

#include "platform/FaultOrigin.h"
#include "platform/SignalHandOn.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace
{
constexpr int crashSignals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };
constexpr int numCrashSignals = (int) (sizeof (crashSignals) / sizeof (crashSignals[0]));

std::atomic<juce::SystemStats::CrashHandlerFunction> programCrashHandler { nullptr };
struct sigaction actionsBeforeCrashHandler[numCrashSignals];
std::atomic<bool> crashReported { false };

const struct sigaction* actionBefore (int signalNumber) noexcept
{
    for (int i = 0; i < numCrashSignals; ++i)
        if (crashSignals[i] == signalNumber)
            return &actionsBeforeCrashHandler[i];

    return nullptr;
}

void onCrashSignal (int signalNumber, siginfo_t* info, void* context)
{
    const auto* before = actionBefore (signalNumber);

    if (! FaultOrigin::isOwnFault (info, context))
    {
        handSignalOn (before, signalNumber, info, context);
        return;
    }

    // One report: a second fault (another thread's, or one in the report itself) goes on unsaid.
    if (auto handler = programCrashHandler.load(); handler != nullptr && ! crashReported.exchange (true))
        handler ((void*) (juce::pointer_sized_int) signalNumber);

    giveSignalBack (before, signalNumber, info);
}
} // namespace

bool installCrashHandler (juce::SystemStats::CrashHandlerFunction handler)
{
    if (const char* off = std::getenv (crashHandlerSwitchVariable); off != nullptr && *off != '\0')
        return false;

    FaultOrigin::prepare();

    // Installed once: a second installation would find its own handler as the one before it.
    if (programCrashHandler.exchange (handler) != nullptr)
        return true;

    for (int i = 0; i < numCrashSignals; ++i)
    {
        struct sigaction action = {};
        action.sa_sigaction = onCrashSignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset (&action.sa_mask);
        ::sigaction (crashSignals[i], &action, &actionsBeforeCrashHandler[i]);
    }

    return true;
}
