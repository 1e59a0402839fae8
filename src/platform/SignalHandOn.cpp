#include "platform/SignalHandOn.h"

namespace
{
/** The flags of an action with a handler that the kernel acts on when it delivers a signal to it. */
constexpr int deliveryFlags = SA_ONSTACK | SA_NODEFER | SA_RESTART | SA_RESETHAND;

void restoreSystemAction (int signal) noexcept
{
    struct sigaction systemAction = {};
    systemAction.sa_handler = SIG_DFL;
    sigemptyset (&systemAction.sa_mask);
    ::sigaction (signal, &systemAction, nullptr);
}

/** A fault the kernel raised in an instruction, or a system call a seccomp filter trapped: the
    kernel forces these on the thread, ignored or not. A signal that was sent (kill(), raise(),
    abort(), sigqueue()) has no positive code. */
bool isForcedByKernel (int signal, const siginfo_t* info) noexcept
{
    if (info == nullptr || info->si_code <= 0)
        return false;

    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGSYS;
}

/** A fault comes again by itself when the instruction runs again; a trapped system call does not
    run again, and a sent signal does not come again. */
bool comesAgainByItself (int signal, const siginfo_t* info) noexcept
{
    return isForcedByKernel (signal, info) && signal != SIGSYS;
}
} // namespace

bool hasHandler (const struct sigaction& action) noexcept
{
    // SIG_DFL and SIG_IGN are values of the handler, whether or not SA_SIGINFO is set.
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

struct sigaction actionInFrontOf (const struct sigaction& previous, SignalHandler handler) noexcept
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    sigemptyset (&action.sa_mask);

    if (hasHandler (previous))
    {
        action.sa_flags = SA_SIGINFO | (previous.sa_flags & deliveryFlags);
        action.sa_mask = previous.sa_mask;
    }
    else
    {
        // Where the stack makes no difference to the action before, the handler takes the signal
        // stack, so that it also hears of a stack overflow; a dropped signal restarts what it
        // interrupted.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | (previous.sa_handler == SIG_IGN ? SA_RESTART : 0);
    }

    return action;
}

void handSignalOn (const struct sigaction* previous, int signal, siginfo_t* info, void* context) noexcept
{
    if (previous != nullptr && hasHandler (*previous))
    {
        if ((previous->sa_flags & SA_SIGINFO) != 0)
            previous->sa_sigaction (signal, info, context);
        else
            previous->sa_handler (signal);

        return;
    }

    if (previous != nullptr && previous->sa_handler == SIG_IGN && ! isForcedByKernel (signal, info))
        return;

    restoreSystemAction (signal);

    if (! comesAgainByItself (signal, info))
        ::raise (signal);
}
