#pragma once

// The "Bassline" machine: picks bass notes automatically (the lowest new note low and loud
// enough) or with a foot pedal, plays each on a chosen MIDI channel and octave and sustains it
// until the next bass note or the pedal's release replaces it; with "Only Bass" it suppresses the
// other notes. It narrows the output frame's pitch limits to the bass range, which the player
// carries into its recognition. The pedal controller's messages are consumed; every other message
// passes at sample position 0.
//
// Threads: process() and the handlers run on the render thread. Parameters and state come from
// the message thread: the settings are atomics read once at the start of a block, and a setter's
// removal of the output notes is handed to the render thread (requestOutputNotesClear). The pedal
// state is written by the render thread and may be read from any thread.

#include "midimachines/MidiProcessor.h"
#include "model/Edition.h"

#include <atomic>

class BasslineMidiProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<BasslineMidiProcessor>;

    enum Parameter
    {
        highestPitchParameter,
        velocityThresholdParameter,
        octaveParameter,
        onlyBassParameter,
        autoBassParameter,
        channelParameter,
        pedalControllerParameter,
        numParameters
    };

    static constexpr int lowestOctave = -2;
    static constexpr int defaultVelocityThreshold = 40;
    static constexpr int defaultPedalController = 64;

    /** The edition chooses the bass range: the bass edition's is lower. */
    explicit BasslineMidiProcessor (Edition edition = buildEdition);
    ~BasslineMidiProcessor() override;

    juce::String getName() override { return "Bassline"; }

    int getNumParameters() override { return numParameters; }
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;

    /** Removes every output note (at the next block; the bass key and the pedal stay), then
        applies the value; NaN is ignored. */
    void setParameter (int index, double value) override;

    /** The seven parameter floats (28 bytes); a block of another size is ignored. */
    void getState (juce::MemoryBlock& state) override;
    void setState (const void* data, int sizeInBytes) override;

    /** One block: ends the passed notes whose input ended, takes a new bass note, passes the
        other new notes unless "Only Bass" suppresses them, follows the pedal and refreshes every
        output note (the bass note without bends, held notes from themselves). */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** The pedal controller's messages press and release the pedal; others pass at position 0. */
    void midiMessage (const juce::MidiMessage& message) override;

    /** The lowest pitch of the bass range, fixed by the edition. */
    const int lowestBassPitch;

    /** The channel and input pitch of the current bass note; pitch 0 when there is none. Render
        thread. */
    NoteKey getBassKey() const noexcept { return bassKey; }

    /** The pedal's state (value above 63 = pressed). Any thread. */
    bool isPedalDown() const noexcept { return pedalDown.load (std::memory_order_relaxed); }

private:
    struct Settings
    {
        int highestPitch = 0, velocityThreshold = 0, octave = 0, channel = 1, pedalController = 0;
        bool onlyBass = true, autoBass = true;

        int octaveShift() const noexcept { return 12 * octave; }
    };

    Settings loadSettings() const noexcept;
    const TrackedNote* chooseCandidate (const TarvexFrame& input) const;
    void takeBassNote (const TrackedNote& candidate);
    void passNewNotes (const TarvexFrame& input);
    void removeBassChannelNote (int pitch);
    void releaseBassNote();

    std::atomic<int> highestPitch;
    std::atomic<int> velocityThreshold { defaultVelocityThreshold };
    std::atomic<int> octave { 0 };
    std::atomic<bool> onlyBass { true };
    std::atomic<bool> autoBass { true };
    std::atomic<int> channel { 1 };
    std::atomic<int> pedalController { defaultPedalController };

    Settings block;
    NoteKey bassKey;
    int bassOutputPitch = 0; // the pitch the bass note sounds at, while bassKey names one
    std::atomic<bool> pedalDown { false };
    bool resetPending = true;

    JUCE_DECLARE_NON_COPYABLE (BasslineMidiProcessor)
};
