#pragma once

// Where one of the plug-in's handlers of libX11 stands among the other handlers of the process.
// libX11 keeps a single handler of each kind (protocol errors, lost connections) for the whole
// process, shared by every connection in it: the host's toolkit installs its own early (GTK's
// ends the process on any error it was not told to expect), and a plug-in loaded later may put
// its own in front of it, as this plug-in does. A handler in front hands on what is not its own to
// the one it replaced. So:
//  - install() puts the plug-in's handler in front, remembering the one it found there. Called
//    again while another stands in front (a toolkit's error trap, a later plug-in), it puts the
//    plug-in's in front again, remembering that one too: the plug-in's handler then stands at
//    more than one place of the chain;
//  - the plug-in's handler hands on with passOn(), which calls the handler replaced at the place
//    the call came through: a handler installed later that calls the plug-in's (which it found in
//    front) is answered by what the plug-in's had replaced before it, never by itself again, and
//    every call ends after as many turns as the plug-in's handler has places;
//  - stepBack() gives the front back to what the plug-in's replaced there, when the plug-in's
//    stands in front (a place taken for a while);
//  - remove() puts back the handler the plug-in's replaced when the plug-in's stands in front and
//    has no other place. Otherwise another handler, installed later, stands in front or behind
//    the one put back, and may still call the plug-in's: those places stay, passing everything on,
//    and the library holding the plug-in's handler stays loaded for the rest of the process, even
//    once the host unloads the plug-in;
//  - a thread inside the chain is told apart by an entry of its own; a thread that finds none
//    free goes to the handler the plug-in's first replaced (the host's, there before it), and a
//    call that comes back more often than the plug-in's handler has places ends there (0). A
//    handler that jumps out of the chain (longjmp) leaves turns behind that the thread's next call
//    finds abandoned: it starts at the front again.
//
// One chain per kind of handler. install() and remove() on the message thread (or a thread holding
// it); passOn() on the thread whose libX11 call called the handler.

#include "platform/ResidentLibrary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <utility>

template <typename Handler>
class XHandlerChain
{
public:
    /** libX11's setter of this kind of handler: installs one and returns the one it replaced. */
    using Setter = Handler (*) (Handler);

    /** The most places the plug-in's handler keeps apart in the chain: past them, install() still
        puts it in front, handing on to what it found there, and a call that comes back to it from
        behind may reach a handler one place off. */
    static constexpr int maxPlaces = 8;

    /** The most threads told apart inside the chain at once. */
    static constexpr int maxThreads = 32;

    /** Puts own in front unless it stands there already; true when it took a new place. */
    bool install (Setter set, Handler own)
    {
        const auto found = set (own);

        if (found == own)
            return false;

        const int place = std::min (places.load(), maxPlaces - 1);
        replaced[(size_t) place] = found;
        places = place + 1;
        return true;
    }

    /** When own stands in front, puts back what it replaced there and gives that place up; true
        when it did. */
    bool stepBack (Setter set, Handler own)
    {
        const int count = places.load();

        if (count == 0)
            return false;

        const auto front = set (replaced[(size_t) count - 1].load());

        if (front != own)
        {
            set (front);
            return false;
        }

        places = count - 1;
        return true;
    }

    /** Takes own out of the chain where it can: from the front, when it stands there with no
        other place. Wherever a handler installed later may still call own, own keeps its place
        and its library stays loaded. True when own is out of the chain. */
    bool remove (Setter set, Handler own)
    {
        if (places.load() == 0)
            return true;

        stepBack (set, own);

        if (places.load() == 0)
            return true;

        keepLibraryLoadedForGood (reinterpret_cast<const void*> (own));
        return false;
    }

    /** From within own: calls the handler that own replaced at the place this call came through,
        and returns its answer (0 when there is none). */
    template <typename... Arguments>
    int passOn (Arguments... arguments)
    {
        const auto call = identify (arguments...);
        const char here = 0;
        const auto depth = reinterpret_cast<std::uintptr_t> (&here);
        ThreadTurns* const turns = turnsOfThisThread();

        if (turns == nullptr)
        {
            const auto first = replaced[0].load();
            return first != nullptr ? first (arguments...) : 0;
        }

        // Turns taken further up the stack, or for another call, were left by a jump out of the
        // chain: this call starts at the front.
        while (
            turns->count > 0
            && (turns->depths[(size_t) turns->count - 1] <= depth || turns->calls[(size_t) turns->count - 1] != call))
            --turns->count;

        const int place = places.load() - 1 - turns->count;
        const auto next = place < 0 ? Handler {} : replaced[(size_t) place].load();
        int answer = 0;

        if (next != nullptr)
        {
            turns->depths[(size_t) turns->count] = depth;
            turns->calls[(size_t) turns->count] = call;
            ++turns->count;
            answer = next (arguments...);
            --turns->count;
        }

        if (turns->count == 0)
            turns->thread.store (std::thread::id {});

        return answer;
    }

    /** How many places own takes in the chain. */
    int getNumPlaces() const noexcept { return places.load(); }

private:
    std::array<std::atomic<Handler>, maxPlaces> replaced {};
    std::atomic<int> places { 0 };

    // How many calls of own a thread is inside of: a call that reaches own again came through a
    // place nearer the end of the chain. Kept here rather than in a thread-local variable, which
    // would give the library a thread-local block that a host's threads allocate on first use.
    struct ThreadTurns
    {
        std::atomic<std::thread::id> thread {};
        int count = 0;                                   // touched only by the thread named above, like the turns below
        std::array<std::uintptr_t, maxPlaces> depths {}; // where on its stack each turn was taken
        std::array<std::uintptr_t, maxPlaces> calls {};  // what each turn was about
    };

    std::array<ThreadTurns, maxThreads> threadTurns {};

    /** What a call is about (the connection, the error): the handlers of one call hand on the
        same arguments. */
    template <typename... Arguments>
    static std::uintptr_t identify (Arguments... arguments) noexcept
    {
        std::uintptr_t identity = 0;
        ((identity = identity * 31u + bitsOf (arguments)), ...);
        return identity;
    }

    /** Whether a value points to an event with a serial number (libX11's error events). */
    template <typename Value, typename = void>
    struct HasSerial : std::false_type
    {
    };

    template <typename Value>
    struct HasSerial<Value, std::void_t<decltype (std::declval<Value>()->serial)>> : std::true_type
    {
    };

    template <typename Value>
    static std::uintptr_t bitsOf (Value value) noexcept
    {
        if constexpr (std::is_pointer_v<Value> && HasSerial<Value>::value)
            return reinterpret_cast<std::uintptr_t> (value) * 31u
                   + (value != nullptr ? (std::uintptr_t) value->serial : 0u);
        else if constexpr (std::is_pointer_v<Value>)
            return reinterpret_cast<std::uintptr_t> (value);
        else
            return (std::uintptr_t) value;
    }

    /** The running thread's entry, taken when it enters own's chain and given up when it leaves;
        nullptr when every entry is another thread's. */
    ThreadTurns* turnsOfThisThread() noexcept
    {
        const auto self = std::this_thread::get_id();

        for (auto& turns : threadTurns)
            if (turns.thread.load() == self)
                return &turns;

        for (auto& turns : threadTurns)
        {
            auto none = std::thread::id {};

            if (turns.thread.compare_exchange_strong (none, self))
            {
                turns.count = 0;
                return &turns;
            }
        }

        return nullptr;
    }
};
