#include "platform/SignalHandOn.h"

void handSignalOn (const struct sigaction* previous, int signal, siginfo_t* info, void* context) noexcept
{
    if (previous != nullptr)
    {
        if ((previous->sa_flags & SA_SIGINFO) != 0 && previous->sa_sigaction != nullptr)
        {
            previous->sa_sigaction (signal, info, context);
            return;
        }

        if (previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN && previous->sa_handler != nullptr)
        {
            previous->sa_handler (signal);
            return;
        }
    }

    struct sigaction systemAction = {};
    systemAction.sa_handler = SIG_DFL;
    sigemptyset (&systemAction.sa_mask);
    ::sigaction (signal, &systemAction, nullptr);

    if (info == nullptr || info->si_code <= 0)
        ::raise (signal);
}
