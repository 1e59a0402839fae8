#pragma once

// The pad synthesizer's generation thread ("Nimbrello warmup"): builds a PadSampleBank with one
// generated sound per pitch from lowestPitch to highestPitch, in ascending order, and keeps it
// as its result. It touches nothing but its own bank until the owner takes the result.
//
// Threads: constructed, started, asked and destroyed on the message thread; run() on its own
// thread. Destroying a generator that is still running asks it to stop after the pitch it is on
// and waits for it: deleting the instrument mid-generation is safe and quick.

#include "instruments/samples/PadSampleBank.h"

#include <atomic>

class PadBankGenerator : public juce::Thread
{
public:
    static constexpr int lowestPitch = 26;
    static constexpr int highestPitch = 87;
    static constexpr int numPitches = highestPitch - lowestPitch + 1;

    PadBankGenerator();
    ~PadBankGenerator() override;

    void run() override;

    /** True once a run has completed and left its bank. Any thread. */
    bool hasResult() const noexcept { return finished.load (std::memory_order_acquire); }

    /** The completed bank, or null while running or after an interrupted run. Message thread. */
    PadSampleBank::Ptr getResult() const;

    /** Runs a whole generation on the calling thread (for tools and measurements). */
    static PadSampleBank::Ptr generateBank();

private:
    PadSampleBank::Ptr result; // written by run() before `finished` is raised
    std::atomic<bool> finished { false };

    JUCE_DECLARE_NON_COPYABLE (PadBankGenerator)
};
