#include "platform/FaultGuard.h"

#include <array>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>

namespace
{
constexpr int guardedSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL };
constexpr int numGuardedSignals = (int) (sizeof (guardedSignals) / sizeof (guardedSignals[0]));
constexpr int maxGuardedThreads = 32;

static_assert (sizeof (pthread_t) == sizeof (unsigned long), "thread ids are kept as unsigned long");

/** One thread inside a guarded call: where the handler jumps back to. */
struct Slot
{
    std::atomic<unsigned long> owner { 0 }; // the thread, 0 when free
    std::atomic<sigjmp_buf*> jump { nullptr };
    volatile sig_atomic_t signal = 0;
};

std::array<Slot, maxGuardedThreads> slots;

/** What was installed before the guard, per signal (written by install(), read by the handler). */
struct sigaction previousActions[numGuardedSignals];
std::atomic<bool> previousKnown[numGuardedSignals];

std::mutex installLock;

unsigned long currentThread() noexcept
{
    return (unsigned long) pthread_self();
}

Slot* findSlot (unsigned long thread) noexcept
{
    for (auto& slot : slots)
        if (slot.owner.load (std::memory_order_acquire) == thread)
            return &slot;

    return nullptr;
}

Slot* claimSlot (unsigned long thread) noexcept
{
    for (auto& slot : slots)
    {
        unsigned long expected = 0;

        if (slot.owner.compare_exchange_strong (expected, thread, std::memory_order_acq_rel))
            return &slot;
    }

    return nullptr;
}

int indexOf (int signal) noexcept
{
    for (int i = 0; i < numGuardedSignals; ++i)
        if (guardedSignals[i] == signal)
            return i;

    return -1;
}

/** Hands a signal the guard does not contain to what was installed before it. */
void passOn (int signal, siginfo_t* info, void* context)
{
    const int index = indexOf (signal);

    if (index >= 0 && previousKnown[index].load (std::memory_order_acquire))
    {
        const auto& previous = previousActions[index];

        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
        {
            previous.sa_sigaction (signal, info, context);
            return;
        }

        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr)
        {
            previous.sa_handler (signal);
            return;
        }
    }

    // The default action: returning re-runs the faulting instruction, which now ends the process.
    struct sigaction defaultAction;
    std::memset (&defaultAction, 0, sizeof (defaultAction));
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&defaultAction.sa_mask);
    sigaction (signal, &defaultAction, nullptr);

    if (info == nullptr || info->si_code <= 0)
        raise (signal);
}

void handleFault (int signal, siginfo_t* info, void* context)
{
    // Only a fault the kernel raised in this thread's own code (not a signal sent by kill()).
    if (info != nullptr && info->si_code > 0)
    {
        if (auto* slot = findSlot (currentThread()))
        {
            if (auto* jump = slot->jump.load (std::memory_order_acquire))
            {
                slot->signal = signal;
                siglongjmp (*jump, 1);
            }
        }
    }

    passOn (signal, info, context);
}

bool handlerInPlace (int signal)
{
    struct sigaction current;
    std::memset (&current, 0, sizeof (current));

    if (sigaction (signal, nullptr, &current) != 0)
        return false;

    return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == handleFault;
}
} // namespace

bool FaultGuard::install()
{
    const std::lock_guard<std::mutex> lock (installLock);
    bool active = true;

    for (int i = 0; i < numGuardedSignals; ++i)
    {
        const int signal = guardedSignals[i];

        if (handlerInPlace (signal))
            continue;

        struct sigaction action;
        std::memset (&action, 0, sizeof (action));
        action.sa_sigaction = handleFault;
        // SA_NODEFER keeps the signal unblocked while the handler runs, so that the jump back (which
        // restores no signal mask) leaves the thread able to take the next fault.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset (&action.sa_mask);

        struct sigaction previous;
        std::memset (&previous, 0, sizeof (previous));

        // The previous handler is recorded before the guard's goes in, so that the handler never
        // reads a half-written record: a fault in between goes to the previous handler directly.
        if (sigaction (signal, nullptr, &previous) != 0)
        {
            active = false;
            continue;
        }

        previousKnown[i].store (false, std::memory_order_release);
        previousActions[i] = previous;
        previousKnown[i].store (true, std::memory_order_release);

        if (sigaction (signal, &action, nullptr) != 0)
            active = false;
    }

    return active;
}

bool FaultGuard::isInstalled()
{
    for (const int signal : guardedSignals)
        if (! handlerInPlace (signal))
            return false;

    return true;
}

bool FaultGuard::call (Function function, void* context, int* faultSignal) noexcept
{
    const auto thread = currentThread();
    Slot* volatile slot = findSlot (thread);
    volatile bool outermost = false;

    if (slot == nullptr)
    {
        slot = claimSlot (thread);
        outermost = true;

        if (slot == nullptr)
        {
            function (context);
            return true;
        }
    }

    sigjmp_buf* volatile previous = slot->jump.load (std::memory_order_relaxed);
    sigjmp_buf buffer;

    // No signal mask is saved (that would be a system call): the handler runs with SA_NODEFER.
    if (sigsetjmp (buffer, 0) == 0)
    {
        slot->signal = 0;
        slot->jump.store (&buffer, std::memory_order_release);
        function (context);
        slot->jump.store (previous, std::memory_order_release);

        if (outermost)
            slot->owner.store (0, std::memory_order_release);

        return true;
    }

    const int signal = slot->signal;
    slot->jump.store (previous, std::memory_order_release);

    if (outermost)
        slot->owner.store (0, std::memory_order_release);

    if (faultSignal != nullptr)
        *faultSignal = signal;

    return false;
}
