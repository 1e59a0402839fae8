#include "platform/FaultGuard.h"

#include "platform/ResidentLibrary.h"
#include "platform/SignalHandOn.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
// The fault signals are contained; SIGABRT (abort()) only leaves the epitaph before it goes on.
constexpr int guardedSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
constexpr int numGuardedSignals = (int) (sizeof (guardedSignals) / sizeof (guardedSignals[0]));
constexpr int maxGuardedThreads = 32;

// Signal stacks for the threads that run outside code (the message thread, the render threads);
// a thread keeps its stack until it ends, when the key's destructor hands it back.
constexpr int numSignalStacks = 16;
constexpr std::size_t signalStackBytes = 256 * 1024;
std::atomic<char*> signalStacks { nullptr };
std::array<std::atomic<bool>, numSignalStacks> signalStackTaken {};
pthread_key_t signalStackKey; // its value: the index of the thread's stack + 1
std::atomic<bool> signalStackKeyMade { false };

static_assert (sizeof (pthread_t) == sizeof (unsigned long), "thread ids are kept as unsigned long");

/** One thread inside a guarded call: where the handler jumps back to. */
struct Slot
{
    std::atomic<unsigned long> owner { 0 }; // the thread, 0 when free
    std::atomic<sigjmp_buf*> jump { nullptr };
    std::atomic<const FaultGuard::Epitaph*> epitaph { nullptr };
    volatile sig_atomic_t signal = 0;
};

std::array<Slot, maxGuardedThreads> slots;

/** What the guard replaced, per signal and place: install() in front of an action installed after
    the guard records it at a new place, since that action may hand signals back to the guard
    (written by install(), read by the handler). */
constexpr int maxPlaces = 8;
struct sigaction previousActions[numGuardedSignals][maxPlaces];
std::atomic<int> numPlaces[numGuardedSignals];

/** One thread handing a signal on: how many turns deep, and where on its stack each was taken (a
    turn above the current one on the stack was left by a jump out of a handler). */
struct PassingThread
{
    std::atomic<unsigned long> owner { 0 };
    int turns = 0;
    std::uintptr_t depths[maxPlaces] = {};
};

std::array<PassingThread, maxGuardedThreads> passingThreads;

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

PassingThread* passingEntry (unsigned long thread) noexcept
{
    for (auto& entry : passingThreads)
        if (entry.owner.load (std::memory_order_acquire) == thread)
            return &entry;

    for (auto& entry : passingThreads)
    {
        unsigned long expected = 0;

        if (entry.owner.compare_exchange_strong (expected, thread, std::memory_order_acq_rel))
        {
            entry.turns = 0;
            return &entry;
        }
    }

    return nullptr;
}

/** Hands a signal the guard does not contain to what it replaced at the place the signal came
    through: a signal that an action installed after the guard hands back to it goes on to the
    action behind, never round again. */
void passOn (int signal, siginfo_t* info, void* context)
{
    const int index = indexOf (signal);
    const int places = index >= 0 ? numPlaces[index].load (std::memory_order_acquire) : 0;
    const auto thread = currentThread();
    auto* entry = passingEntry (thread);
    const char here = 0;
    const auto depth = reinterpret_cast<std::uintptr_t> (&here);

    if (entry == nullptr)
    {
        // More threads at once than told apart: the first action the guard replaced.
        handSignalOn (places > 0 ? &previousActions[index][0] : nullptr, signal, info, context);
        return;
    }

    while (entry->turns > 0 && entry->depths[entry->turns - 1] <= depth)
        --entry->turns;

    const int place = places - 1 - entry->turns;

    if (place >= 0 && entry->turns < maxPlaces)
    {
        entry->depths[entry->turns++] = depth;
        handSignalOn (&previousActions[index][place], signal, info, context);
        --entry->turns;
    }
    else
    {
        handSignalOn (nullptr, signal, info, context);
    }

    if (entry->turns == 0)
        entry->owner.store (0, std::memory_order_release);
}

/** Writes the epitaph of the thread's innermost guarded call, when it carries one: write(2) only. */
void leaveEpitaph (const Slot& slot) noexcept
{
    const auto* epitaph = slot.epitaph.load (std::memory_order_acquire);

    if (epitaph == nullptr || epitaph->descriptor < 0 || epitaph->text == nullptr || epitaph->length == 0)
        return;

    const auto written = write (epitaph->descriptor, epitaph->text, epitaph->length);
    (void) written; // nothing more can be done from here
}

void handleFault (int signal, siginfo_t* info, void* context);

/** What the jump out of a contained fault must leave as it was before the fault: the thread's
    signal mask (the kernel added the action's mask, and the signal unless the action before takes
    its signals without that; the jump back restores no mask), and the guard's action, which the
    kernel put back to the system's as it delivered the fault where the action before resets
    itself. */
void resumeGuardedThread (int signal, const void* context) noexcept
{
    if (context != nullptr)
        pthread_sigmask (SIG_SETMASK, &static_cast<const ucontext_t*> (context)->uc_sigmask, nullptr);

    const int index = indexOf (signal);
    const int places = index >= 0 ? numPlaces[index].load (std::memory_order_acquire) : 0;

    if (places > 0 && (previousActions[index][places - 1].sa_flags & SA_RESETHAND) != 0)
    {
        struct sigaction now;
        std::memset (&now, 0, sizeof (now));

        if (sigaction (signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
        {
            const auto action = actionInFrontOf (previousActions[index][places - 1], handleFault);
            sigaction (signal, &action, nullptr);
        }
    }
}

void handleFault (int signal, siginfo_t* info, void* context)
{
    auto* slot = findSlot (currentThread());
    auto* jump = slot != nullptr ? slot->jump.load (std::memory_order_acquire) : nullptr;

    // abort() inside a guarded call: the code ends the process, after its epitaph.
    if (signal == SIGABRT)
    {
        if (jump != nullptr)
            leaveEpitaph (*slot);
    }
    // Only a fault the kernel raised in this thread's own code (not a signal sent by kill()).
    else if (info != nullptr && info->si_code > 0 && jump != nullptr)
    {
        leaveEpitaph (*slot);
        slot->signal = signal;
        resumeGuardedThread (signal, context);
        siglongjmp (*jump, 1);
    }

    passOn (signal, info, context);
}

/** A thread that ends gives its signal stack back. */
/** The thread-specific value of a thread that has a signal stack of its own (none of ours): outside
    the numbers of ours, so that returnSignalStack() leaves it alone. */
void* const ownSignalStackMark = reinterpret_cast<void*> ((std::intptr_t) numSignalStacks + 1);

void returnSignalStack (void* value)
{
    const auto index = (int) reinterpret_cast<std::intptr_t> (value) - 1;

    if (index < 0 || index >= numSignalStacks)
        return;

    stack_t none;
    std::memset (&none, 0, sizeof (none));
    none.ss_flags = SS_DISABLE;
    sigaltstack (&none, nullptr);
    signalStackTaken[(std::size_t) index].store (false, std::memory_order_release);
}

/** Sets aside the signal stacks once (never freed: a thread may still run on one). */
void makeSignalStacks()
{
    if (! signalStackKeyMade.load (std::memory_order_acquire)
        && pthread_key_create (&signalStackKey, returnSignalStack) == 0)
        signalStackKeyMade.store (true, std::memory_order_release);

    if (signalStacks.load (std::memory_order_acquire) != nullptr || ! signalStackKeyMade.load())
        return;

    void* memory =
        mmap (nullptr, numSignalStacks * signalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (memory != MAP_FAILED)
        signalStacks.store (static_cast<char*> (memory), std::memory_order_release);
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
    makeSignalStacks();
    giveSignalStack();
    bool active = true;

    for (int i = 0; i < numGuardedSignals; ++i)
    {
        const int signal = guardedSignals[i];

        if (handlerInPlace (signal))
            continue;

        struct sigaction previous;
        std::memset (&previous, 0, sizeof (previous));

        // The previous handler is recorded before the guard's goes in, so that the handler never
        // reads a half-written record: a fault in between goes to the previous handler directly.
        if (sigaction (signal, nullptr, &previous) != 0)
        {
            active = false;
            continue;
        }

        const int place = std::min (numPlaces[i].load (std::memory_order_acquire), maxPlaces - 1);
        previousActions[i][place] = previous;
        numPlaces[i].store (place + 1, std::memory_order_release);

        // The kernel delivers each signal to the guard as it would have to the action before: on
        // its stack, with its mask and flags.
        const auto action = actionInFrontOf (previous, handleFault);

        if (sigaction (signal, &action, nullptr) != 0)
            active = false;
    }

    // The guard's handler stays in the process's chain of actions, where actions installed after
    // it may call it: its library must never be unloaded from under it.
    keepLibraryLoadedForGood (reinterpret_cast<const void*> (&handleFault));
    return active;
}

bool FaultGuard::isInstalled()
{
    for (const int signal : guardedSignals)
        if (! handlerInPlace (signal))
            return false;

    return true;
}

bool FaultGuard::giveSignalStack() noexcept
{
    // A thread seen before carries a thread-specific value (its stack, or the mark of a stack of its
    // own), so that every later block asks nothing of the kernel.
    const bool keyMade = signalStackKeyMade.load (std::memory_order_acquire);

    if (keyMade && pthread_getspecific (signalStackKey) != nullptr)
        return true;

    stack_t current;
    std::memset (&current, 0, sizeof (current));

    if (sigaltstack (nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
    {
        if (keyMade)
            pthread_setspecific (signalStackKey, ownSignalStackMark);

        return true;
    }

    auto* stacks = signalStacks.load (std::memory_order_acquire);

    if (stacks == nullptr)
        return false;

    for (int index = 0; index < numSignalStacks; ++index)
    {
        bool taken = false;

        if (! signalStackTaken[(std::size_t) index].compare_exchange_strong (taken, true, std::memory_order_acq_rel))
            continue;

        stack_t stack;
        std::memset (&stack, 0, sizeof (stack));
        stack.ss_sp = stacks + (std::size_t) index * signalStackBytes;
        stack.ss_size = signalStackBytes;

        if (sigaltstack (&stack, nullptr) != 0
            || pthread_setspecific (signalStackKey, reinterpret_cast<void*> ((std::intptr_t) index + 1)) != 0)
        {
            returnSignalStack (reinterpret_cast<void*> ((std::intptr_t) index + 1));
            return false;
        }

        return true;
    }

    return false;
}

bool FaultGuard::call (Function function, void* context, int* faultSignal, const Epitaph* epitaph)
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
    const Epitaph* volatile previousEpitaph = slot->epitaph.load (std::memory_order_relaxed);
    sigjmp_buf buffer;

    // No signal mask is saved (that would be a system call): the handler puts back the mask the
    // fault interrupted before it jumps.
    if (sigsetjmp (buffer, 0) == 0)
    {
        slot->signal = 0;
        slot->epitaph.store (epitaph, std::memory_order_release);
        slot->jump.store (&buffer, std::memory_order_release);

        try
        {
            function (context);
        }
        catch (...)
        {
            // The thread unwinds (a host cancelled it): the slot must not outlive it, since a
            // later thread may be given the same id.
            slot->jump.store (previous, std::memory_order_release);
            slot->epitaph.store (previousEpitaph, std::memory_order_release);

            if (outermost)
                slot->owner.store (0, std::memory_order_release);

            throw;
        }

        slot->jump.store (previous, std::memory_order_release);
        slot->epitaph.store (previousEpitaph, std::memory_order_release);

        if (outermost)
            slot->owner.store (0, std::memory_order_release);

        return true;
    }

    const int signal = slot->signal;
    slot->jump.store (previous, std::memory_order_release);
    slot->epitaph.store (previousEpitaph, std::memory_order_release);

    if (outermost)
        slot->owner.store (0, std::memory_order_release);

    if (faultSignal != nullptr)
        *faultSignal = signal;

    return false;
}
