// The string queue: a ring of n slots holds n - 1 lines, a full ring refuses a push and changes
// nothing, lines come out in the order they went in across the wrap-around, and one producer
// thread and one consumer thread pass every line through it in order.

#include "model/StringFifo.h"

#include <gtest/gtest.h>

#include <thread>

TEST (StringFifo, ARingHoldsOneLineFewerThanItsSlots)
{
    struct Case
    {
        int slots;
        int accepted;
    };

    for (const auto c : { Case { 10, 9 }, Case { 2, 1 }, Case { 3, 2 } })
    {
        StringFifo fifo (c.slots, 16);
        int pushed = 0;

        while (fifo.push (juce::String (pushed)))
            ++pushed;

        EXPECT_EQ (pushed, c.accepted) << c.slots << " slots";
        EXPECT_EQ (fifo.getCapacity(), c.accepted);

        juce::String first = "unchanged";
        ASSERT_TRUE (fifo.pop (first));
        EXPECT_EQ (first, "0");
    }
}

TEST (StringFifo, AnEmptyRingLeavesTheOutputAlone)
{
    StringFifo fifo (4, 16);
    juce::String line = "kept";
    EXPECT_FALSE (fifo.pop (line));
    EXPECT_EQ (line, "kept");
}

TEST (StringFifo, LinesComeOutInOrderAcrossTheWrapAround)
{
    StringFifo fifo (4, 4);
    juce::StringArray out;

    for (int round = 0; round < 5; ++round)
    {
        ASSERT_TRUE (fifo.push ("line " + juce::String (2 * round)));
        ASSERT_TRUE (fifo.push (juce::String::fromUTF8 ("längere Zeile ") + juce::String (2 * round + 1)));

        juce::String line;
        while (fifo.pop (line))
            out.add (line);
    }

    ASSERT_EQ (out.size(), 10);
    EXPECT_EQ (out[7], juce::String::fromUTF8 ("längere Zeile 7"));
    EXPECT_EQ (out[8], "line 8");
}

TEST (StringFifo, OneProducerAndOneConsumerPassEveryLineInOrder)
{
    constexpr int numLines = 20000;
    StringFifo fifo (10, 32);

    std::thread producer ([&fifo] {
        for (int i = 0; i < numLines; ++i)
            while (! fifo.push ("line " + juce::String (i)))
                std::this_thread::yield();
    });

    int next = 0;
    juce::String line;

    while (next < numLines)
    {
        if (fifo.pop (line))
        {
            ASSERT_EQ (line, "line " + juce::String (next));
            ++next;
        }
        else
        {
            std::this_thread::yield();
        }
    }

    producer.join();
    EXPECT_FALSE (fifo.pop (line));
}
