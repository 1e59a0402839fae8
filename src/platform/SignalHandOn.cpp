#include "platform/SignalHandOn.h"

namespace
{
void restoreSystemAction (int signal) noexcept
{
    struct sigaction systemAction = {};
    systemAction.sa_handler = SIG_DFL;
    sigemptyset (&systemAction.sa_mask);
    ::sigaction (signal, &systemAction, nullptr);
}

/** A fault the kernel raised in an instruction comes again by itself when the instruction runs
    again; any other signal (one that was sent, or a system call the seccomp filter trapped, which
    does not run again) must be raised again. */
bool comesAgainByItself (int signal, const siginfo_t* info) noexcept
{
    if (info == nullptr || info->si_code <= 0)
        return false;

    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
}
} // namespace

void handSignalOn (const struct sigaction* previous, int signal, siginfo_t* info, void* context) noexcept
{
    if (previous != nullptr)
    {
        const bool takesInformation = (previous->sa_flags & SA_SIGINFO) != 0 && previous->sa_sigaction != nullptr;
        const bool hasHandler = ! takesInformation && previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN
                                && previous->sa_handler != nullptr;

        // The system resets such a handler's action as it calls it; the handler may count on that
        // to end the process when it returns and the fault comes again.
        if ((takesInformation || hasHandler) && (previous->sa_flags & SA_RESETHAND) != 0)
            restoreSystemAction (signal);

        if (takesInformation)
        {
            previous->sa_sigaction (signal, info, context);
            return;
        }

        if (hasHandler)
        {
            previous->sa_handler (signal);
            return;
        }
    }

    restoreSystemAction (signal);

    if (! comesAgainByItself (signal, info))
        ::raise (signal);
}

void giveSignalBack (const struct sigaction* previous, int signal, const siginfo_t* info) noexcept
{
    if (previous != nullptr)
        ::sigaction (signal, previous, nullptr);
    else
        restoreSystemAction (signal);

    // Blocked while the handler runs (unless it was installed not to be), so it comes once the
    // handler has returned.
    if (! comesAgainByItself (signal, info))
        ::raise (signal);
}
