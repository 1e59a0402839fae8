// The render-to-display hand-off: a read answers whether a value arrived since the previous one, a
// reader holding the slot makes the render thread skip its hand-off and turns a second reader
// away, a reader gives up or waits while the render thread publishes, values published from one
// thread reach a reader on another whole and in order, and a value that fits the prepared storage
// is published without allocating.

#include "model/DisplaySnapshot.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** A value whose every element holds its number: a torn copy mixes numbers. */
struct Numbered
{
    int number = 0;
    std::vector<int> elements;

    /** Every element equals the number, and the elements are all there (none before the first
        publish). */
    bool isWhole (std::size_t elementCount) const
    {
        const auto expected = number == 0 ? std::size_t { 0 } : elementCount;
        return elements.size() == expected
               && std::all_of (elements.begin(), elements.end(), [this] (int e) { return e == number; });
    }
};

Numbered numberedValue (int number, std::size_t elementCount)
{
    return { number, std::vector<int> (elementCount, number) };
}

/** Stops the first copy made through it until it is opened. */
struct Gate
{
    std::atomic<bool> entered { false };
    std::atomic<bool> open { false };
};

/** A value whose first copy assignment waits at its gate, as a long copy would. */
struct GatedValue
{
    int number = 0;
    Gate* gate = nullptr;

    GatedValue() = default;
    GatedValue (int n, Gate* g)
        : number (n),
          gate (g)
    {
    }
    GatedValue (const GatedValue&) = default;

    GatedValue& operator= (const GatedValue& other)
    {
        number = other.number;
        gate = other.gate;

        if (gate != nullptr && ! gate->entered.exchange (true))
            while (! gate->open.load())
                std::this_thread::yield();

        return *this;
    }
};

void waitFor (const std::atomic<bool>& flag)
{
    while (! flag.load())
        std::this_thread::yield();
}
} // namespace

TEST (DisplaySnapshot, AReadAnswersWhetherAValueArrivedSinceThePreviousRead)
{
    DisplaySnapshot<Numbered> snapshot (numberedValue (-1, 2));
    Numbered out;

    EXPECT_EQ (snapshot.tryRead (out), SnapshotRead::unchanged) << "nothing published yet";
    EXPECT_EQ (out.number, -1) << "the reader gets the prepared value";

    ASSERT_TRUE (snapshot.publish (numberedValue (1, 2)));
    EXPECT_EQ (snapshot.tryRead (out), SnapshotRead::fresh);
    EXPECT_EQ (out.number, 1);
    EXPECT_EQ (snapshot.tryRead (out), SnapshotRead::unchanged);
    EXPECT_EQ (out.number, 1);

    ASSERT_TRUE (snapshot.publish (numberedValue (2, 2)));
    ASSERT_TRUE (snapshot.publish (numberedValue (3, 2)));
    EXPECT_TRUE (snapshot.read (out));
    EXPECT_EQ (out.number, 3) << "only the newest value is read";
    EXPECT_FALSE (snapshot.read (out));
    EXPECT_EQ (out.number, 3);
}

TEST (DisplaySnapshot, AReaderHoldingTheSlotMakesTheRenderThreadSkipAndTurnsASecondReaderAway)
{
    DisplaySnapshot<Numbered> snapshot;
    ASSERT_TRUE (snapshot.publish (numberedValue (1, 4)));

    {
        const DisplaySnapshot<Numbered>::ScopedRead held (snapshot, SnapshotWait::never);
        ASSERT_TRUE (held.holds());
        EXPECT_EQ (held.getResult(), SnapshotRead::fresh);

        EXPECT_FALSE (snapshot.publish (numberedValue (2, 4))) << "the hand-off is skipped, not waited for";
        EXPECT_EQ (held.getValue().number, 1) << "and the held value stays";

        Numbered second = numberedValue (99, 1);
        EXPECT_EQ (snapshot.tryRead (second), SnapshotRead::busy);
        EXPECT_EQ (second.number, 99) << "a reader turned away keeps its value";
    }

    Numbered out;
    EXPECT_EQ (snapshot.tryRead (out), SnapshotRead::unchanged) << "the skipped value never arrives";
    EXPECT_EQ (out.number, 1);

    ASSERT_TRUE (snapshot.publish (numberedValue (3, 4)));
    EXPECT_EQ (snapshot.tryRead (out), SnapshotRead::fresh);
    EXPECT_EQ (out.number, 3);
}

TEST (DisplaySnapshot, AReaderGivesUpOrWaitsWhileTheRenderThreadPublishes)
{
    DisplaySnapshot<GatedValue> snapshot;
    Gate gate;

    bool published = false;
    std::thread render ([&] { published = snapshot.publish (GatedValue (7, &gate)); });
    waitFor (gate.entered); // the render thread is in the middle of its copy

    GatedValue givenUp (-1, nullptr);
    EXPECT_EQ (snapshot.tryRead (givenUp), SnapshotRead::busy);
    EXPECT_EQ (givenUp.number, -1) << "tryRead leaves its value alone";

    GatedValue waited (-1, nullptr);
    bool fresh = false;
    std::thread reader ([&] { fresh = snapshot.read (waited); });

    gate.open = true;
    render.join();
    reader.join();

    EXPECT_TRUE (published);
    EXPECT_TRUE (fresh);
    EXPECT_EQ (waited.number, 7) << "read() waits for the copy under way and reads it whole";
}

TEST (DisplaySnapshot, ValuesPublishedOnOneThreadArriveWholeAndInOrderOnAnother)
{
    constexpr std::size_t elementCount = 64;
    constexpr int minimumPublishes = 200;
    constexpr int minimumFreshReads = 10;

    Numbered prepared;
    prepared.elements.reserve (elementCount);
    DisplaySnapshot<Numbered> snapshot (std::move (prepared));

    std::atomic<int> freshReads { 0 };
    std::atomic<bool> stop { false };

    // Publishing goes on until the reader has read new values while it runs, however the threads
    // are scheduled. The counts stay small: the race detector reports a missing order from any one
    // overlap, and on a loaded machine every contended step may cost a time slice.
    std::thread render ([&] {
        auto value = numberedValue (0, elementCount);
        for (int n = 1; n <= minimumPublishes || freshReads.load() < minimumFreshReads; ++n)
        {
            value.number = n;
            std::fill (value.elements.begin(), value.elements.end(), n);
            snapshot.publish (value);
        }
        stop = true;
    });

    // Each read takes one of the three ways in turn.
    Numbered out;
    out.elements.reserve (elementCount);
    int last = 0, broken = 0, backwards = 0, wronglyFresh = 0, wronglyUnchanged = 0;

    for (int k = 0; ! stop.load(); ++k)
    {
        auto result = SnapshotRead::busy;

        switch (k % 3)
        {
            case 0:
                result = snapshot.tryRead (out);
                break;
            case 1:
                result = snapshot.read (out) ? SnapshotRead::fresh : SnapshotRead::unchanged;
                break;
            default:
            {
                const DisplaySnapshot<Numbered>::ScopedRead held (snapshot, SnapshotWait::never);
                if (held.holds())
                    out = held.getValue();
                result = held.getResult();
                break;
            }
        }

        if (result == SnapshotRead::busy)
            continue;

        broken += out.isWhole (elementCount) ? 0 : 1;
        backwards += out.number < last ? 1 : 0;
        wronglyFresh += result == SnapshotRead::fresh && out.number <= last ? 1 : 0;
        wronglyUnchanged += result == SnapshotRead::unchanged && out.number != last ? 1 : 0;
        last = out.number;
        freshReads += result == SnapshotRead::fresh ? 1 : 0;
    }

    render.join();

    EXPECT_EQ (broken, 0) << "torn values";
    EXPECT_EQ (backwards, 0) << "numbers went backwards";
    EXPECT_EQ (wronglyFresh, 0) << "a value read before was called fresh";
    EXPECT_EQ (wronglyUnchanged, 0) << "a new value was called unchanged";
    EXPECT_GE (freshReads.load(), minimumFreshReads);
}

TEST (DisplaySnapshot, PublishingAValueThatFitsThePreparedStorageAllocatesNothing)
{
    constexpr std::size_t capacity = 256;
    Numbered prepared;
    prepared.elements.reserve (capacity);
    DisplaySnapshot<Numbered> snapshot (std::move (prepared));

    // Full, shorter, full again: the slot's storage is reused every time.
    for (const std::size_t size : { capacity, std::size_t { 10 }, capacity })
    {
        const auto value = numberedValue (1, size);
        EXPECT_NO_HEAP_TRAFFIC (snapshot.publish (value));
    }

    // The same publish into a slot made without the capacity allocates: the guard sees the copy.
    DisplaySnapshot<Numbered> unprepared;
    const auto value = numberedValue (1, capacity);
    const AllocationGuard guard;
    unprepared.publish (value);
    EXPECT_GT (guard.allocations(), 0);
}
