#pragma once

// The interface every recogniser shares. A recogniser takes the mono mix of the instrument input
// block by block, runs at most one analysis frame per block when enough new samples have
// arrived, and writes the notes it recognises into a TarvexFrame.
//
// Threads: process() and the meters run on the render thread; the setters are called from the
// message thread and store atomics that a frame reads once, so a frame sees the old or the new
// value of each. Recognisers are shared by reference count and swapped by the player's factory.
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
    virtual void setPitchBendMode (int on, int range)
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

    /** The per-pitch salience weight: 0.7 at pitch 40, rising by 0.3 over the next 47
        semitones and on beyond them without a cap (1.03 at pitch 91). */
    static float salienceWeight (int pitch) noexcept
    {
        return weightAtPitch40 + weightRise * (float) (pitch - 40) / weightRiseSemitones;
    }

    /** The initial entry of a recogniser's note-weight table: 0.7 below pitch 40, then the
        salience weight capped at 1 (reached at pitch 87). */
    static float defaultNoteWeight (int pitch) noexcept
    {
        return pitch < 40 ? weightAtPitch40 : std::min (1.0f, salienceWeight (pitch));
    }

    /** A table of defaultNoteWeight for MIDI pitches 0..127. */
    static NoteWeights makeDefaultNoteWeights() noexcept
    {
        NoteWeights weights {};
        for (int pitch = 0; pitch < numMidiPitches; ++pitch)
            weights[(size_t) pitch] = defaultNoteWeight (pitch);
        return weights;
    }

    std::atomic<int> pitchBendsOn { 0 };   // written on the message thread, read by process()
    std::atomic<int> pitchBendRange { 0 }; // written on the message thread, read by process()

    static constexpr float weightAtPitch40 = 0.7f;
    static constexpr float weightRise = 0.3f;
    static constexpr float weightRiseSemitones = 47.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (RecognitionProcessor)
};
