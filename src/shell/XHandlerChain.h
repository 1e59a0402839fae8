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
//  - remove() puts back the handler the plug-in's replaced when the plug-in's stands in front.
//    Otherwise another handler, installed later, stands in front and may still call the
//    plug-in's: that place stays, passing everything on, and the library holding the plug-in's
//    handler stays loaded for the rest of the process, even once the host unloads the plug-in.
//
// One chain per kind of handler. install() and remove() on the message thread (or a thread holding
// it); passOn() on the thread whose libX11 call called the handler.

#include <algorithm>
#include <array>
#include <atomic>

/** Keeps the shared library that holds this code loaded until the process ends (the program
    itself when it is not in one). */
void keepLibraryLoadedForGood (const void* code);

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

    /** Puts own in front unless it stands there already. */
    void install (Setter set, Handler own)
    {
        const auto found = set (own);

        if (found == own)
            return;

        const int place = std::min (places.load(), maxPlaces - 1);
        replaced[(size_t) place] = found;
        places = place + 1;
    }

    /** Puts back what own replaced when own stands in front; otherwise own keeps its place, and its
        library stays loaded. */
    void remove (Setter set, Handler own)
    {
        const int count = places.load();

        if (count == 0)
            return;

        const auto front = set (replaced[(size_t) count - 1].load());

        if (front == own)
        {
            places = count - 1;
            return;
        }

        set (front);
        keepLibraryLoadedForGood (reinterpret_cast<const void*> (own));
    }

    /** From within own: calls the handler that own replaced at the place this call came through,
        and returns its answer (0 when there is none). */
    template <typename... Arguments>
    int passOn (Arguments... arguments)
    {
        const int place = places.load() - 1 - turns;

        if (place < 0)
            return 0;

        const auto next = replaced[(size_t) place].load();

        if (next == nullptr)
            return 0;

        ++turns;
        const int answer = next (arguments...);
        --turns;
        return answer;
    }

    /** How many places own takes in the chain. */
    int getNumPlaces() const noexcept { return places.load(); }

private:
    std::array<std::atomic<Handler>, maxPlaces> replaced {};
    std::atomic<int> places { 0 };

    // How many calls of own the running thread is inside of: a call that reaches own again came
    // through a place nearer the end of the chain.
    static inline thread_local int turns = 0;
};
