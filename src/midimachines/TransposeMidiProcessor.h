#pragma once

// The "Transposer" machine: shifts notes by octaves and semitones, either always, only for notes
// struck at least as hard as a minimum velocity, or only while a pedal controller is on. The shift
// a key started with is remembered, so that its end removes the right output note even when the
// settings changed while it sounded. With a pedal controller and "Retrigger", switching the pedal
// restarts the sounding notes at their new pitches. Controller messages of the pedal's number are
// consumed (with the default number 0 that is Bank Select); every other message passes at sample
// position 0. Output pitches are not limited to MIDI. Input notes outside MIDI make no note events
// and so no output; keys the shift table cannot hold (channels beyond 16) pass unshifted.
//
// Threads: process() and the handlers run on the render thread. Parameters and state come from
// the message thread: the settings are atomics read once at the start of a block, and a setter's
// removal of the output notes is handed to the render thread (requestOutputNotesClear). The pedal
// state is written by the render thread and may be read from any thread.

#include "midimachines/MidiProcessor.h"

#include <array>
#include <atomic>
#include <cstdint>

class TransposeMidiProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TransposeMidiProcessor>;

    enum Parameter
    {
        octavesParameter,
        semitonesParameter,
        minVelocityParameter,
        pedalControllerParameter,
        retriggerParameter,
        numParameters
    };

    static constexpr int maxOctaves = 2;
    static constexpr int maxSemitones = 12;
    static constexpr int numTrackedChannels = 17; // channel 0 (any) and 1..16

    TransposeMidiProcessor();
    ~TransposeMidiProcessor() override;

    juce::String getName() override { return "Transposer"; }

    int getNumParameters() override { return numParameters; }
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;

    /** Removes every output note (at the next block), then applies the value; NaN is ignored. */
    void setParameter (int index, double value) override;

    void getParameterLayout (int slots, std::vector<int>& layout) override;
    void getParameterRange (int index, double& minimum, double& maximum, double& step, bool& discrete) override;
    juce::String getParameterText (int index) override;

    /** The five parameter floats (20 bytes); a block of another size is ignored. */
    void getState (juce::MemoryBlock& state) override;
    void setState (const void* data, int sizeInBytes) override;

    /** One block: ends and starts notes through the handlers, restarts the sounding notes when the
        pedal switched with "Retrigger" on, and refreshes each output note from its input note. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** A start adds the note shifted when the pedal or the velocity rule says so and remembers the
        shift; an end removes the note with the shift its key started with. */
    void noteOn (int channel, int pitch, uint8_t velocity) override;

    /** The pedal controller's messages switch the shift; everything else passes at position 0. */
    void midiMessage (const juce::MidiMessage& message) override;

    /** The pedal controller's state (value above 62 = on). Any thread. */
    bool isSwitchOn() const noexcept { return switchOn.load (std::memory_order_relaxed); }

    /** The shift the key last started with; 0 for keys outside the table. Render thread. */
    int noteOffset (int channel, int pitch) const noexcept;

private:
    /** The settings one block works with. */
    struct Settings
    {
        int octaves = 0, semitones = 0, minVelocity = 0, pedalController = 0;
        bool retrigger = false;

        int shift() const noexcept { return 12 * octaves + semitones; }
        bool hasPedal() const noexcept { return pedalController > 0; }
    };

    Settings loadSettings() const noexcept;
    static bool isTrackedKey (int channel, int pitch) noexcept;
    void restartSoundingNotes (const TarvexFrame& input);

    std::atomic<int> octaves { 0 };
    std::atomic<int> semitones { 0 };
    std::atomic<int> minVelocity { 0 };
    std::atomic<int> pedalController { 0 };
    std::atomic<bool> retrigger { false };

    std::atomic<bool> switchOn { false };
    bool retransposePending = false;
    Settings block;
    std::array<std::array<int8_t, 128>, numTrackedChannels> noteOffsets {};

    JUCE_DECLARE_NON_COPYABLE (TransposeMidiProcessor)
};
