#pragma once

// The interface every recogniser shares. A recogniser takes the mono mix of the instrument input
// block by block, runs at most one analysis frame per block when enough new samples have
// arrived, and writes the notes it recognises into a TarvexFrame.
//
// Threads: process() and the meters run on the render thread, under the player's recognition
// mutex; the setters are called from the message thread (plain stores read once per frame).
// Recognisers are shared by reference count and swapped by the player's factory.

#include "engine/TarvexFrame.h"

#include <juce_core/juce_core.h>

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

    /** Input level meter. */
    virtual float getInputLevel() = 0;

    /** Level meter of one MIDI pitch (0-127). */
    virtual float getNoteLevel (int pitch) = 0;

    virtual void setNoiseGate (float gate) = 0;

    /** Salience of the strongest candidate of the latest frame, divided by 10. */
    virtual float getPeakSalience() = 0;

    /** Whether recognised notes carry pitch bends, and their range in semitones. */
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

    int pitchBendsOn = 0;
    int pitchBendRange = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (RecognitionProcessor)
};
