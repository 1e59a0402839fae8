// The ring of events a script machine keeps while its script cannot take them: handed back oldest
// first, what the script refuses waits on in front; a full ring loses starts and control changes
// but never the end of a note the script saw, and loses whole notes only.

#include "midimachines/lua/DeferredEventRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using RingEvent = DeferredEventRing::Event;

RingEvent waitingStart (int channel, int key)
{
    return { RingEvent::Kind::note, channel, key, 100 };
}

RingEvent waitingEnd (int channel, int key)
{
    return { RingEvent::Kind::note, channel, key, 0 };
}

/** Hands every waiting event back, oldest first: their keys (a control change as -1 - its
    controller). */
std::vector<int> takeAllWaiting (DeferredEventRing& ring)
{
    std::vector<int> keys;
    EXPECT_TRUE (ring.replay ([&] (const RingEvent& event) {
        keys.push_back (event.kind == RingEvent::Kind::control ? -1 - event.key : event.key);
        return true;
    }));
    EXPECT_EQ (ring.getNumWaiting(), 0);
    return keys;
}
} // namespace

TEST (DeferredEventRing, ReplayHandsTheEventsOldestFirstAndWhatIsRefusedWaitsInFront)
{
    DeferredEventRing ring;
    for (int key = 1; key <= 5; ++key)
        EXPECT_TRUE (ring.push (waitingStart (1, key)));

    int taken = 0;
    EXPECT_FALSE (ring.replay ([&] (const RingEvent&) { return ++taken <= 2; }));
    EXPECT_EQ (ring.getNumWaiting(), 3);
    EXPECT_TRUE (ring.push ({ RingEvent::Kind::control, 1, 7, 9 }));
    EXPECT_EQ (takeAllWaiting (ring), (std::vector<int> { 3, 4, 5, -8 }));
    EXPECT_EQ (ring.getLost(), 0);
}

TEST (DeferredEventRing, AFullRingLosesWholeNotesAndKeepsEveryEndOfANoteTheScriptSaw)
{
    // Full: a control change, then note starts on every key of channel 1 and most of channel 2.
    DeferredEventRing ring;
    ASSERT_TRUE (ring.push ({ RingEvent::Kind::control, 1, 7, 9 }));
    for (int i = 0; i < DeferredEventRing::capacity - 1; ++i)
        ASSERT_TRUE (ring.push (waitingStart (1 + i / 128, i % 128)));
    ASSERT_EQ (ring.getNumWaiting(), DeferredEventRing::capacity);

    // A start finds no room: lost, and its end with it.
    EXPECT_TRUE (ring.push (waitingStart (3, 5)));
    EXPECT_EQ (ring.getLost(), 1);
    EXPECT_FALSE (ring.dropsEndOfLostStart (waitingStart (3, 5)));
    EXPECT_TRUE (ring.dropsEndOfLostStart (waitingEnd (3, 5)));
    EXPECT_FALSE (ring.dropsEndOfLostStart (waitingEnd (3, 5))) << "only the one end goes";
    EXPECT_EQ (ring.getLost(), 2);

    // The end of a note whose start still waits: the script never sees either.
    EXPECT_TRUE (ring.push (waitingEnd (1, 10)));
    EXPECT_EQ (ring.getLost(), 4);
    EXPECT_EQ (ring.getNumWaiting(), DeferredEventRing::capacity - 1);
    ASSERT_TRUE (ring.push (waitingStart (3, 1)));

    // Ends of notes the script saw make room: first from the control change, then from the
    // newest waiting start, whose end is then dropped too.
    EXPECT_TRUE (ring.push (waitingEnd (4, 60)));
    EXPECT_TRUE (ring.push (waitingEnd (4, 61)));
    EXPECT_EQ (ring.getLost(), 6);
    EXPECT_TRUE (ring.dropsEndOfLostStart (waitingEnd (3, 1)));
    EXPECT_EQ (ring.getLost(), 7);

    const auto keys = takeAllWaiting (ring);
    ASSERT_EQ ((int) keys.size(), DeferredEventRing::capacity);
    EXPECT_EQ (keys.front(), 0) << "the control change made room";
    EXPECT_EQ (std::count (keys.begin(), keys.end(), 10), 1) << "channel 2's key 10 waits, channel 1's went";
    EXPECT_EQ (std::vector<int> (keys.end() - 2, keys.end()), (std::vector<int> { 60, 61 }));
}

TEST (DeferredEventRing, AnEndThatFindsOnlyEndsIsHandedBackToEndItsNoteAtOnce)
{
    DeferredEventRing ring;
    for (int i = 0; i < DeferredEventRing::capacity; ++i)
        ASSERT_TRUE (ring.push (waitingEnd (1 + i / 128, i % 128)));

    EXPECT_FALSE (ring.push (waitingEnd (5, 40)));
    EXPECT_EQ (ring.getLost(), 1);
    EXPECT_EQ (ring.getNumWaiting(), DeferredEventRing::capacity);
}
