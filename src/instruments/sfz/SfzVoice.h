#pragma once

// One voice of the SFZ synthesiser: plays one region of one note. It reads the region's sample
// with linear interpolation at the note's pitch ratio, applies gain, pan and the amplitude
// envelope (SfzEG), loops where the region or the sample says, and ends itself at the sample's
// end or when its envelope is done.
//
// Every read of the sample stays inside its frames, whatever the region says: the start offset,
// the end and the loop points are held to the sample's length when the note starts, and a loop
// that does not fit is dropped. A loop wraps by its own length, so the read position keeps its
// fraction and a looped note stays in tune.
//
// Threads: render thread (inside the synthesiser's lock), like every JUCE synthesiser voice.

#include "instruments/sfz/SfzEG.h"
#include "instruments/sfz/SfzRegion.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace sfzero
{
class Voice : public juce::SynthesiserVoice
{
public:
    Voice();
    ~Voice() override;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int value) override;
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** The region the next start plays (the synthesiser chooses it); none: the first region of
        the sound that matches the note and velocity. */
    void setRegion (const Region* nextRegion) noexcept { region = nextRegion; }
    const Region* getRegion() const noexcept { return region; }

    /** Fades the note out in 10 ms. */
    void fadeQuickly() noexcept { ampeg.fastRelease(); }

    /** Starts the release as a note-off does (the region's release time). */
    void release() noexcept { ampeg.startRelease(); }

    // What the tests look at.
    double getPitchRatio() const noexcept { return pitchRatio; }
    float getGainLeft() const noexcept { return noteGainLeft; }
    float getGainRight() const noexcept { return noteGainRight; }
    int getNumLoops() const noexcept { return numLoops; }
    const EG& getEnvelope() const noexcept { return ampeg; }

private:
    void calcPitchRatio();
    void clearNote();

    const Region* region = nullptr;
    int curMidiNote = 0;
    int curPitchWheel = 8192;
    double pitchRatio = 1.0;
    float noteGainLeft = 0.0f, noteGainRight = 0.0f;
    double sourceSamplePosition = 0.0;
    EG ampeg;
    int64_t sampleEnd = 0;
    int64_t loopStart = 0, loopEnd = 0;
    int numLoops = 0;
    int curVelocity = 0;

    JUCE_DECLARE_NON_COPYABLE (Voice)
};
} // namespace sfzero
