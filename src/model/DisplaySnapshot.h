#pragma once

// The one way a value goes from the render thread to the message thread for display: the frame
// of notes the player hands to the views, the recognition frame, a scope's trace. The render
// thread publishes a copy of its value after each block; the message thread reads the latest
// value published, and learns whether it arrived since its previous read.
//
// The protocol is one slot guarded by one flag, not a triple buffer: whichever thread takes the
// flag owns the slot until it lets go, and neither thread ever waits while it holds it. publish()
// takes the flag when it is free, copies the value into the slot and lets go; when a reader holds
// the flag, that block's hand-off is skipped (the reader keeps the value it holds, and the next
// block's publish brings the newest one). A reader takes the flag the same way: tryRead() gives up
// at once while the render thread is publishing; read() and a ScopedRead made with
// SnapshotWait::untilFree yield until the copy is done, which takes one copy of T. A
// single slot keeps one copy of T, and lets a reader use the value in place for as long as it
// holds it (a scope reads part of its trace without copying the trace).
//
// Memory orders: the flag is taken with acquire (so the holder sees everything the previous
// holder wrote into the slot before it let go) and let go with release (so the holder's writes,
// and a reader's reads, come before whatever the next holder does with the slot). A failed take
// is relaxed: nothing is read then. The freshness mark lives in the slot, under the flag.
//
// Allocation: copies go through T's copy assignment into the slot, which is made on the message
// thread from the prepared value the constructor takes. When T's copy assignment reuses storage
// that is large enough (std::vector, TarvexFrame), a publish of a value that fits the prepared
// capacity allocates nothing on the render thread.
//
// Threads: the constructor on the message thread; publish() from the render thread alone (one
// publisher); tryRead(), read() and ScopedRead on the message thread. A second reader at the same
// moment is turned away as the render thread would be (tryRead() answers busy).

#include <atomic>
#include <thread>
#include <utility>

/** What a reader found in a display snapshot. */
enum class SnapshotRead
{
    busy,      // the render thread was publishing at that moment: nothing was read
    unchanged, // the value read was read before (or is the prepared value: nothing published yet)
    fresh      // the value read was published since the previous read
};

/** Whether a reader waits while another thread holds the slot (the render thread publishing). */
enum class SnapshotWait
{
    never,    // give up at once: the reader holds nothing
    untilFree // yield until the holder lets go
};

template <typename T>
class DisplaySnapshot
{
public:
    /** The slot starts as the prepared value: shape its storage here (reserve a vector's
        capacity) so that publishing allocates nothing. Message thread. */
    explicit DisplaySnapshot (T preparedValue = T {})
        : slot (std::move (preparedValue))
    {
    }

    DisplaySnapshot (const DisplaySnapshot&) = delete;
    DisplaySnapshot& operator= (const DisplaySnapshot&) = delete;

private:
    /** The flag, taken (acquire) for a scope and let go (release) at its end. */
    struct Hold
    {
        explicit Hold (std::atomic<bool>& flagToTake, SnapshotWait wait = SnapshotWait::never) noexcept
            : flag (flagToTake),
              taken (tryTake (flag))
        {
            while (! taken && wait == SnapshotWait::untilFree)
            {
                std::this_thread::yield();
                taken = tryTake (flag);
            }
        }

        ~Hold()
        {
            if (taken)
                flag.store (false, std::memory_order_release);
        }

        static bool tryTake (std::atomic<bool>& flag) noexcept
        {
            bool expected = false;
            return flag.compare_exchange_strong (expected, true, std::memory_order_acquire, std::memory_order_relaxed);
        }

        std::atomic<bool>& flag;
        bool taken;

        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;
    };

public:
    //==============================================================================
    /** Copies the value into the slot (T's copy assignment) unless a reader holds it; false when
        the hand-off was skipped. Never waits, never allocates when the value fits the prepared
        storage. Render thread. */
    bool publish (const T& value)
    {
        const Hold hold (held);
        if (! hold.taken)
            return false; // a reader holds the slot: it keeps the value it has

        slot = value;
        fresh = true;
        return true;
    }

    //==============================================================================
    /** A reader's hold on the slot: while it lasts, the render thread skips its hand-offs and the
        value can be used in place. Message thread. */
    class ScopedRead
    {
    public:
        ScopedRead (DisplaySnapshot& snapshotToRead, SnapshotWait wait)
            : snapshot (snapshotToRead),
              hold (snapshot.held, wait)
        {
            if (hold.taken)
            {
                found = snapshot.fresh ? SnapshotRead::fresh : SnapshotRead::unchanged;
                snapshot.fresh = false;
            }
        }

        /** What this hold found: busy when it holds nothing (SnapshotWait::never only). */
        SnapshotRead getResult() const noexcept { return found; }
        bool holds() const noexcept { return hold.taken; }

        /** The slot's value; only while holds(). */
        const T& getValue() const noexcept { return snapshot.slot; }

    private:
        DisplaySnapshot& snapshot;
        const Hold hold;
        SnapshotRead found = SnapshotRead::busy;

        ScopedRead (const ScopedRead&) = delete;
        ScopedRead& operator= (const ScopedRead&) = delete;
    };

    /** Copies the latest value into out (T's copy assignment) and answers whether it is fresh;
        busy, with out untouched, while the render thread is publishing. Never waits. Message
        thread. */
    SnapshotRead tryRead (T& out)
    {
        const ScopedRead reading (*this, SnapshotWait::never);
        if (reading.holds())
            out = reading.getValue();
        return reading.getResult();
    }

    /** Copies the latest value into out, yielding while the render thread is publishing; true
        when the value arrived since the previous read. Message thread. */
    bool read (T& out)
    {
        const ScopedRead reading (*this, SnapshotWait::untilFree);
        out = reading.getValue();
        return reading.getResult() == SnapshotRead::fresh;
    }

private:
    std::atomic<bool> held { false }; // true while one thread owns the slot
    T slot;                           // owned by whichever thread holds the flag
    bool fresh = false;               // under the flag: published since the previous read
};
