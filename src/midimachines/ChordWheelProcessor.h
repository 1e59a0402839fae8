#pragma once

// The "Chord Wheel" tool: holds the tool slot for the chord wheel and keeps the wheel's two
// settings as its parameters, so that a patch saves them: "Root", the chosen key's position on
// the circle of fifths (0 to 11), and "Mode" (0 major, 1 minor). It processes as the machine base
// does: the frame's MIDI and analysis data pass on, no notes.
//
// Threads: parameters and state come from the message thread; the settings are atomics, so the
// wheel may read them from any thread.

#include "midimachines/MidiProcessor.h"

#include <atomic>

class ChordWheelProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ChordWheelProcessor>;

    enum Parameter
    {
        rootParameter,
        modeParameter,
        numParameters
    };

    static constexpr int numKeys = 12;

    ChordWheelProcessor();
    ~ChordWheelProcessor() override;

    juce::String getName() override { return "Chord Wheel"; }

    int getNumParameters() override { return numParameters; }
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;

    /** Applies the value (NaN is ignored, anything else held to 0..1). */
    void setParameter (int index, double value) override;

    /** Both 0 to 1 and discrete: "Root" in steps of 1/11, "Mode" in steps of 1. */
    void getParameterRange (int index, double& minimum, double& maximum, double& step, bool& discrete) override;

    /** The two parameter floats (8 bytes); a block of another size is ignored. */
    void getState (juce::MemoryBlock& state) override;
    void setState (const void* data, int sizeInBytes) override;

    /** The key's position on the circle of fifths, 0 to 11. Any thread. */
    int getRoot() const noexcept { return root.load (std::memory_order_relaxed); }

    /** 0 major, 1 minor. Any thread. */
    int getMode() const noexcept { return mode.load (std::memory_order_relaxed); }

private:
    std::atomic<int> root { 0 };
    std::atomic<int> mode { 0 };

    JUCE_DECLARE_NON_COPYABLE (ChordWheelProcessor)
};
