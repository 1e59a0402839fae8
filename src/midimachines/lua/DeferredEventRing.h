#pragma once

// The note starts, note ends and control changes a Lua MIDI machine keeps for its script while
// the script cannot take them (its lock is held by the message thread, or the block's instruction
// budget is spent), in order, in a fixed ring, until a later block hands them to the script first.
// A full ring loses note starts and control changes, never the end of a note the script saw: it
// makes room by dropping a waiting control change or the newest waiting note start. A note whose
// start was lost loses its end too, and the end of a note whose start still waits takes the start
// with it, so the script sees whole notes only.
//
// Threads: render thread only, but for getLost() (any thread); nothing allocates.

#include "midimachines/lua/KeyBits.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class DeferredEventRing
{
public:
    /** A note start (value: velocity 1..127) or end (value 0), or a control change (key: the
        controller number). */
    struct Event
    {
        enum class Kind
        {
            note,
            control
        };

        Kind kind = Kind::note;
        int channel = 1, key = 0, value = 0;
    };

    /** How many events the ring keeps. */
    static constexpr int capacity = 256;

    /** True, counting it lost, for the end of a note whose start a full ring lost: the caller drops
        it. Call it for every event, kept or not, before it reaches the script. */
    bool dropsEndOfLostStart (const Event& event) noexcept;

    /** Keeps an event behind those that wait, making room in a full ring as the file comment says.
        False for a note end that finds a ring of nothing but note ends: it is not kept, and the
        caller must end its note at once, or the note would hang; true otherwise, whether the event
        was kept or lost (and counted). */
    bool push (const Event& event) noexcept;

    /** Hands the waiting events to handle (event), oldest first, until one answers false (the
        script could not take it): that one and those after it wait on, ahead of anything pushed
        later. Answers whether every event was taken. */
    template <typename Handle>
    bool replay (Handle&& handle)
    {
        int done = 0;

        while (done < numWaiting && handle (events[(std::size_t) done]))
            ++done;

        for (int i = done; i < numWaiting; ++i)
            events[(std::size_t) (i - done)] = events[(std::size_t) i];

        numWaiting -= done;
        return numWaiting == 0;
    }

    int getNumWaiting() const noexcept { return numWaiting; }

    /** Events lost to a full ring (a whole note counts its start and its end). Any thread. */
    int getLost() const noexcept { return lost.load (std::memory_order_relaxed); }

private:
    void remove (int index) noexcept;

    /** The index of the newest waiting note event of the key, or -1. */
    int findLatestNote (int channel, int key) const noexcept;

    /** Marks (or clears) a key whose note start a full ring lost; answers whether it was marked. */
    bool markStartLost (int channel, int key, bool startLost) noexcept;

    std::array<Event, capacity> events {};
    int numWaiting = 0;
    std::atomic<int> lost { 0 }; // written: render thread (events lost); read: any thread (getLost)
    KeyBits lostStarts;          // the keys whose start was lost
};
