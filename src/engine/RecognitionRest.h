#pragma once

// When the recogniser may rest. A recogniser spends most of the render thread's time even when
// nothing is played: every hop it takes two long spectra and searches them. Once the input has
// been quiet for a while, no note is sounding and its meters have fallen to nothing, another
// analysis frame can only write the same empty frame again, so the player stops feeding it until
// the input rises again:
//  - quiet: every sample of the block (every channel) below quietPeak in magnitude, far below any
//    played note (a sample that is not a number is not quiet);
//  - the recogniser rests from the block after quietSeconds of quiet input during which it
//    reported no note (a sounding note keeps it running through the quiet until it has released
//    the note, and the quiet is counted again from then) and once its input meter and every note
//    meter read below meterRestLevel;
//  - the first block that is not quiet reaches the recogniser again, whole, so a note starts in
//    the same block as it would without the rest. The recogniser's windows then still hold the
//    quiet samples from before its rest, as quiet as the ones it skipped (the same zeros when
//    the input was digital silence), and its histories hold only quiet frames.
// While it rests, the recognition frame keeps its empty notes and its last analysis values; the
// player's own meters and the audio chain run on as before.
//
// Threads: render thread only (the player's own); prepare() while the host processes nothing.

#include "recognition/RecognitionProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

class RecognitionRest
{
public:
    static constexpr float quietPeak = 1.0e-4f; // -80 dBFS
    static constexpr double quietSeconds = 2.0;
    static constexpr float meterRestLevel = 1.0e-3f;

    /** Starts awake, with the quiet counted from now, for blocks at this rate. */
    void prepare (int sampleRate) noexcept;

    /** Whether this block may skip the recogniser: called once per block, before the recogniser
        would run, with the block's input (its first numSamples samples) and whether the
        recogniser's latest frame holds notes. Counts the block's quiet. */
    bool shouldRest (const juce::AudioBuffer<float>& block, int numSamples, bool notesSounding,
                     RecognitionProcessor& recogniser) noexcept;

    bool isResting() const noexcept { return resting; }

private:
    static bool isQuiet (const juce::AudioBuffer<float>& block, int numSamples) noexcept;
    static bool metersAtRest (RecognitionProcessor& recogniser) noexcept;

    int64_t restAfterSamples = 0;
    int64_t quietSamples = 0;
    bool resting = false;
};
