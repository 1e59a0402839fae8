// The lock-free MIDI queue: capacity, drop-oldest order, wrap-around, long messages, and two
// threads at once.

#include "model/MidiMessageFifo.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Sends numbered controller messages through MidiMessageFifo and reads the numbers back, so a
// lost, repeated or reordered message shows up as a wrong integer. The number is spread over
// channel, controller and value, 4, 7 and 7 bits, which keeps 0 to 262143 distinct; 200 becomes
// channel 1, controller 1, value 72. The tests cover one thread first, then a producer and a
// consumer running together.
juce::MidiMessage numbered (int n)
{
    return juce::MidiMessage::controllerEvent (1 + (n >> 14) % 16, (n >> 7) & 0x7f, n & 0x7f);
}

// Reverses numbered() by putting the three fields back at their bit positions: controller 1 and
// value 72 on channel 1 give 128 + 72 = 200. Valid only for controller messages.
int numberOf (const juce::MidiMessage& m)
{
    return ((m.getChannel() - 1) << 14) | (m.getControllerNumber() << 7) | m.getControllerValue();
}

// Pops one message at a time until the queue reports none, so the queue is empty afterwards and
// the result runs from oldest to newest.
std::vector<int> drain (MidiMessageFifo& fifo)
{
    std::vector<int> result;
    juce::MidiMessage m;
    while (fifo.pop (&m, 1) == 1)
        result.push_back (numberOf (m));
    return result;
}
} // namespace

TEST (MidiMessageFifo, HoldsOneLessThanItsCapacity)
{
    for (int capacity : { 200, 50 })
    {
        MidiMessageFifo fifo (capacity);
        for (int i = 0; i < capacity - 1; ++i)
            EXPECT_EQ (fifo.write (numbered (i)), 1) << i;
        // With one place fewer than the capacity, this write finds the queue full; plain write()
        // refuses the new message and drops nothing.
        EXPECT_EQ (fifo.write (numbered (capacity)), 0);
        EXPECT_EQ (fifo.getNumReady(), capacity - 1);
    }
}

TEST (MidiMessageFifo, ProducerRuleDropsTheOldest)
{
    MidiMessageFifo fifo (200);
    for (int i = 1; i <= 200; ++i)
        fifo.writeDroppingOldest (numbered (i));

    std::vector<int> expected;
    // 200 messages went into 199 places, so just number 1 was dropped.
    for (int i = 2; i <= 200; ++i)
        expected.push_back (i);
    EXPECT_EQ (drain (fifo), expected);
}

TEST (MidiMessageFifo, PoppingAnEmptyQueueLeavesTheOutputAlone)
{
    MidiMessageFifo fifo (4);
    auto untouched = juce::MidiMessage::noteOn (3, 60, (juce::uint8) 10);
    EXPECT_EQ (fifo.pop (&untouched, 1), 0);
    EXPECT_TRUE (untouched.isNoteOn());
    EXPECT_EQ (untouched.getNoteNumber(), 60);
}

TEST (MidiMessageFifo, WrapsAroundWithoutLosingOrder)
{
    MidiMessageFifo fifo (5);
    std::vector<int> seen;
    int next = 0;
    for (int round = 0; round < 7; ++round)
    {
        // Seven rounds of three pass 21 messages through a queue that holds four, so its storage
        // must be reused. Each round empties it again, so no write meets a full queue.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ (fifo.write (numbered (next++)), 1);
        juce::MidiMessage out[3];
        ASSERT_EQ (fifo.pop (out, 3), 3);
        for (auto& m : out)
            seen.push_back (numberOf (m));
    }
    for (int i = 0; i < next; ++i)
        EXPECT_EQ (seen[(size_t) i], i);
}

TEST (MidiMessageFifo, PopTakesAtMostWhatWaits)
{
    MidiMessageFifo fifo (10);
    fifo.write (numbered (1));
    fifo.write (numbered (2));
    juce::MidiMessage out[5];
    EXPECT_EQ (fifo.pop (out, 5), 2);
    EXPECT_EQ (numberOf (out[1]), 2);
}

TEST (MidiMessageFifo, LongSystemExclusiveSurvivesTheRoundTrip)
{
    std::vector<juce::uint8> payload;
    // The mask keeps the payload to 7-bit data bytes, as MIDI requires inside a system exclusive
    // message.
    for (int i = 0; i < 300; ++i)
        payload.push_back ((juce::uint8) (i & 0x7f));
    const auto sysex = juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size());

    MidiMessageFifo fifo (8);
    for (int i = 0; i < 20; ++i) // wrap over slots that held long messages before
    {
        fifo.writeDroppingOldest (sysex);
        fifo.writeDroppingOldest (numbered (i));
    }

    juce::MidiMessage out;
    int sysexCount = 0;
    while (fifo.pop (&out, 1) == 1)
    {
        if (out.isSysEx())
        {
            ++sysexCount;
            ASSERT_EQ (out.getRawDataSize(), sysex.getRawDataSize());
            EXPECT_EQ (0, memcmp (out.getRawData(), sysex.getRawData(), (size_t) sysex.getRawDataSize()));
        }
    }
    // The two kinds alternate and the last one written is short, so the remaining seven are short,
    // long, short, long, short, long, short.
    EXPECT_EQ (sysexCount, 3) << "the newest 7 of 40 messages hold 3 long ones";
}

TEST (MidiMessageFifo, ShortMessagesMoveWithoutAllocating)
{
    MidiMessageFifo fifo (200);
    juce::MidiMessage out;
    const auto message = juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100);

    for (int i = 0; i < 400; ++i) // every slot has held a message once
        fifo.writeDroppingOldest (message);

    // The queue is already full here, so each of these writes also drops the oldest message; that
    // path must not allocate either.
    EXPECT_NO_HEAP_TRAFFIC (for (int i = 0; i < 400; ++i) fifo.writeDroppingOldest (message));
    EXPECT_NO_HEAP_TRAFFIC (while (fifo.pop (&out, 1) == 1) {});
}

TEST (MidiMessageFifo, TwoThreadsLoseNoOrder)
{
    // The consumer must see strictly increasing numbers: drops (by the producer's rule, or while
    // the consumer is descheduled in the middle of a copy) may skip values but never reorder or
    // repeat them. The producer also acts as a reader when full.
    constexpr int total = 200000;
    MidiMessageFifo fifo (64);
    std::atomic<bool> done { false };
    std::vector<int> received;
    received.reserve (total);

    std::thread consumer ([&] {
        juce::MidiMessage m;
        for (;;)
        {
            if (fifo.pop (&m, 1) == 1)
                received.push_back (numberOf (m));
            else if (done.load())
            {
                // The producer may have written its last messages between the failed pop and the
                // look at the flag. Once the flag is seen set nothing more is written, so this
                // second drain gets the rest.
                while (fifo.pop (&m, 1) == 1)
                    received.push_back (numberOf (m));
                return;
            }
        }
    });

    for (int i = 0; i < total; ++i)
        fifo.writeDroppingOldest (numbered (i));
    // Set only after the last write; setting it earlier would let the consumer return while
    // messages were still coming.
    done = true;
    consumer.join();

    // Without this, a consumer that received nothing would pass, since the loop below would
    // compare no pairs.
    ASSERT_FALSE (received.empty());
    for (size_t i = 1; i < received.size(); ++i)
        ASSERT_LT (received[i - 1], received[i]) << "at " << i;
}
