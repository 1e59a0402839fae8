#pragma once

// The "Bassline only" machine: outputs nothing but one held bass note. The lowest new note that is
// low and loud enough becomes the bass note and sounds until another such note more than half a
// semitone away replaces it; a new note within half a semitone refreshes it instead. The end of
// the input note does not end it. It narrows the output frame's pitch limits to the bass range,
// which the player carries into its recognition; the frame's MIDI passes unchanged.
//
// Threads: process() and noteOn() run on the render thread. Parameters and state come from the
// message thread; the settings are atomics read once at the start of a block.

#include "midimachines/MidiProcessor.h"
#include "model/Edition.h"

#include <atomic>

class BassMidiProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<BassMidiProcessor>;

    enum Parameter
    {
        highestPitchParameter,
        minVelocityParameter,
        numParameters
    };

    static constexpr int defaultHighestPitch = 48;
    static constexpr int defaultMinVelocity = 40;
    static constexpr int pitchSpan = 17; // the highest pitch lies this many semitones above the lowest at most

    /** The edition chooses where the range of "Highest bass pitch" starts. */
    explicit BassMidiProcessor (Edition edition = buildEdition);
    ~BassMidiProcessor() override;

    juce::String getName() override { return "Bassline only"; }

    int getNumParameters() override { return numParameters; }
    juce::String getParameterName (int index) override;

    /** "Highest bass pitch" reads (pitch - lowest) / 17, which is above 1 for the default 48 in
        the bass edition until the parameter is set. */
    double getParameter (int index) override;

    /** Applies the value (NaN is ignored, anything else held to 0..1). */
    void setParameter (int index, double value) override;

    void getParameterLayout (int slots, std::vector<int>& layout) override;

    /** "Highest bass pitch": 0 to 1 in steps of 1/17, discrete. Other indices leave the caller's
        values as they are. */
    void getParameterRange (int index, double& minimum, double& maximum, double& step, bool& discrete) override;

    /** "Highest bass pitch" as a note name and octave ("E0", "C2"); the velocity as a number. */
    juce::String getParameterText (int index) override;

    /** The two parameter floats (8 bytes); a block of another size is ignored. */
    void getState (juce::MemoryBlock& state) override;
    void setState (const void* data, int sizeInBytes) override;

    /** One block: the lowest new note, when low and loud enough, replaces or refreshes the held
        bass note; otherwise the held note goes on with its own pitch and level. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** The same one-note rule for a caller that drives the machine note by note (process does
        not call it): a start that is low and loud enough replaces the bass note; the end of the
        bass note's key removes it. */
    void noteOn (int channel, int pitch, uint8_t velocity) override;

    /** The lowest pitch of the range of "Highest bass pitch", fixed by the edition. */
    const int lowestBassPitch;

private:
    std::atomic<int> highestPitch { defaultHighestPitch };
    std::atomic<int> minVelocity { defaultMinVelocity };

    int noteOnBassPitch = -1; // the bass note's pitch for noteOn(); -1 when there is none

    JUCE_DECLARE_NON_COPYABLE (BassMidiProcessor)
};
