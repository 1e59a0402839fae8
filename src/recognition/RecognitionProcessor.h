#pragma once

// The interface every recogniser shares. A recogniser takes the mono mix of the instrument input
// block by block, runs at most one analysis frame per block when enough new samples have
// arrived, and writes the notes it recognises into a TarvexFrame.
//
// Every kind has one lifecycle: it is built (with its own settings) and then prepare()d for a
// sample rate, which allocates everything it will use; process() then runs any number of blocks
// of any length without allocating; reset() prepares it again for the same rate. A recogniser
// that was never prepared, or was prepared for a rate outside both sample-rate families, keeps
// no analysers and recognises nothing.
//
// Threads: prepare() and reset() run on the message thread before the recogniser is installed in
// a player (never while one is). process() and the meters run on the render thread; the setters
// are called from the message thread and store atomics that a frame reads once, so a frame sees
// the old or the new value of each. Recognisers are shared by reference count and swapped by the
// player's factory.
// The weight ramp helpers are pure functions, safe on any thread.

#include "model/TarvexFrame.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>
#include <vector>

class RecognitionProcessor : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RecognitionProcessor>;

    /** One captured (frequency, amplitude) pair of a harmonic capture. */
    using HarmonicCapture = std::vector<std::pair<float, float>>;

    RecognitionProcessor() = default;
    ~RecognitionProcessor() override = default;

    /** Stores the rate and lets the kind build what it runs on at that rate: its analysers for
        the rate's family (none for a rate outside both families) and history rings refilled
        with empty frames. Allocates: message thread, before the recogniser is installed. */
    void prepare (int newSampleRate)
    {
        sampleRate = newSampleRate;
        prepareForRate();
    }

    /** Prepares again for the rate of the last prepare() (the rate 0 before the first, which
        builds no analysers); a kind may also restore settings of its own first. Message thread,
        before the recogniser is installed. */
    virtual void reset() { prepare (sampleRate); }

    /** The rate of the last prepare(), 0 before the first. */
    int getSampleRate() const noexcept { return sampleRate; }

    /** Feeds one block; true when a new analysis frame was written into `out`. */
    virtual bool process (const float* samples, int numSamples, int reserved, TarvexFrame& out) = 0;

    /** How many more samples the next analysis frame needs, or 0 when the recogniser keeps no
        hop of its own. The player feeds each block in pieces no longer than this, so that every
        frame the recogniser completes reaches the note merge and frames come once per hop
        whatever the host's block size. Render thread. */
    virtual int getSamplesUntilFrame() { return 0; }

    /** Input level meter. */
    virtual float getInputLevel() = 0;

    /** Level meter of one MIDI pitch (0-127). */
    virtual float getNoteLevel (int pitch) = 0;

    virtual void setNoiseGate (float gate) = 0;

    /** Salience of the strongest candidate of the latest frame, divided by 10. */
    virtual float getPeakSalience() = 0;

    /** Whether recognised notes carry pitch bends, and their range in semitones. Message thread;
        the next frame uses them. */
    virtual void setPitchBendMode (bool on, int range)
    {
        pitchBendsOn = on;
        pitchBendRange = range;
    }

    /** Only the polyphonic guitar recogniser captures harmonics. */
    virtual bool startHarmonicCapture (int pitch) { return false; }
    virtual bool isHarmonicCaptureDone() { return false; }
    virtual const HarmonicCapture& getHarmonicCapture()
    {
        static const HarmonicCapture none;
        return none;
    }

    //==============================================================================
    static constexpr int numMidiPitches = 128;
    using NoteWeights = std::array<float, numMidiPitches>;

    /** The per-pitch salience weight: weightAtPitch40 at pitch 40, rising by weightRise over the
        next weightRiseSemitones semitones and on beyond them without a cap. */
    static float salienceWeight (int pitch) noexcept
    {
        return weightAtPitch40 + weightRise * (float) (pitch - 40) / weightRiseSemitones;
    }

    /** The initial entry of a recogniser's note-weight table: weightAtPitch40 below pitch 40,
        then the salience weight capped at 1. */
    static float defaultNoteWeight (int pitch) noexcept
    {
        return pitch < 40 ? weightAtPitch40 : std::min (1.0f, salienceWeight (pitch));
    }

    /** A table of defaultNoteWeight for every MIDI pitch (numMidiPitches). */
    static NoteWeights makeDefaultNoteWeights() noexcept
    {
        NoteWeights weights {};
        for (int pitch = 0; pitch < numMidiPitches; ++pitch)
            weights[(size_t) pitch] = defaultNoteWeight (pitch);
        return weights;
    }

    std::atomic<bool> pitchBendsOn { false }; // written on the message thread, read by process()
    std::atomic<int> pitchBendRange { 0 };    // written on the message thread, read by process()

    static constexpr float weightAtPitch40 = 0.7f;
    static constexpr float weightRise = 0.3f;
    static constexpr float weightRiseSemitones = 47.0f;

protected:
    /** What prepare() does for this kind at getSampleRate(), which prepare() has just stored;
        nothing for a kind that builds nothing per rate. */
    virtual void prepareForRate() {}

    int sampleRate = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (RecognitionProcessor)
};
