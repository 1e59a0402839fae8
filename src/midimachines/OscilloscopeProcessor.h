#pragma once

// The "Oscilloscope" tool: keeps the newest 4096 samples of each of the two audio channels that
// pass through the tool slot, and a read position into them that moves with the samples and,
// whenever it would fall off the oldest end, jumps forward by whole periods of the first note's
// pitch, so that the display reads a periodic signal at the same phase each time. Blocks of 4096
// samples or more leave the histories as they are. A pitch that is not a number stops the
// position at the oldest sample; pitches are held to the MIDI range for the period, so the
// position always settles in one step. Notes pass as in the machine base: none.
//
// Threads: process() runs on the render thread and prepare() stores the rate on whichever thread
// prepares the module. After each block the render thread publishes the second history and the
// read position (its trace) through a DisplaySnapshot, which skips that block's copy while the
// display is reading the previous one; the render thread never waits. readSamples() reads the
// published trace on the message thread.

#include "midimachines/MidiProcessor.h"
#include "model/DisplaySnapshot.h"

#include <array>
#include <atomic>

class OscilloscopeProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<OscilloscopeProcessor>;

    static constexpr int historyLength = 4096;
    static constexpr int defaultSampleRate = 44100;

    OscilloscopeProcessor();
    ~OscilloscopeProcessor() override;

    juce::String getName() override { return "Oscilloscope"; }

    /** Stores the sample rate the trigger uses. */
    void prepare (int sampleRate, int blockSize) override;

    /** One block: the base processing, the histories, then the read position. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** Copies `count` samples of the second history from the read position (rounded) into
        destination when they lie within the history; otherwise copies nothing. True in every
        case. Message thread. */
    bool readSamples (float* destination, int count) override;

    /** The read position after the position moved back by `numSamples` and, when it then rounds
        below 0, forward by as many whole periods as it takes. A period that is not a positive
        finite number puts it at 0. */
    static double advanceTrigger (double position, int numSamples, double periodSamples) noexcept;

    /** The period in samples of a fractional pitch at a sample rate; 0 when there is none. */
    static double periodFor (float pitch, int sampleRate) noexcept;

    /** Render thread (and tests). */
    double getTriggerPosition() const noexcept { return trace.triggerPosition; }
    const float* getHistory (int channel) const noexcept
    {
        return channel != 0 ? trace.history.data() : firstHistory.data();
    }
    int getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

private:
    /** What the display shows: the second channel's history and the read position into it. */
    struct Trace
    {
        alignas (16) std::array<float, historyLength> history {};
        double triggerPosition = 0.0;
    };

    alignas (16) std::array<float, historyLength> firstHistory {};
    Trace trace; // render thread
    std::atomic<int> sampleRate { defaultSampleRate };

    DisplaySnapshot<Trace> displayTrace;

    JUCE_DECLARE_NON_COPYABLE (OscilloscopeProcessor)
};
