#pragma once

// The voice filter that plays a sound of a sample bank: on the voice's first block it looks up
// its bank in the context, takes the sound for the key nearest its frequency (velocity 127), and
// then reads the sound at the speed that gives that frequency at the context's (host) rate, with
// linear interpolation, looping over the sound's loop, under a gain ramp and the envelope.
//
// A mono sound that loops as a whole starts its left and right read heads at two independent
// random positions, which turns one mono waveform into a wide stereo sound. A sound that does not
// loop plays silence once a read head passes its last sample.
//
// Threads: as TarvexFilter. The random source is seeded at construction.

#include "instruments/voices/EnvelopedTarvexFilter.h"

class SamplerTarvexFilter : public EnvelopedTarvexFilter
{
public:
    explicit SamplerTarvexFilter (TarvexFilterContext* context);

    using EnvelopedTarvexFilter::setup;

    /** The sampler's setup: the second argument is the sample-bank id. */
    void setup (int type, int sampleBankId, float frequency, float quality, float gain);

    bool processWave (int position, int releasePosition, juce::AudioBuffer<float>& buffer, float pitch,
                      float level) noexcept override;

    void reset() noexcept override;

    /** The key a frequency plays: floor (12 log2 (f / 6.875) - 3 + 0.5), 0 below 1 Hz. */
    static int keyForFrequency (float frequency) noexcept;

    const Sampler::Sound* getSound() const noexcept { return sound.get(); }
    int getSampleBankId() const noexcept { return sampleBankId; }
    double getIncrement() const noexcept { return increment; }
    double getReadPosition (int channel) const noexcept { return readPosition[channel == 0 ? 0 : 1]; }

private:
    void chooseSound() noexcept;
    void startReadHeads() noexcept;

    /** Linear interpolation of a mono sound at a read position (0 outside its samples). */
    float readMono (const int16_t* samples, double at) const noexcept;

    /** Linear interpolation of one float channel (0 once the position passes the last pair). */
    float readChannel (const float* samples, double at) const noexcept;

    double increment = 0.0;
    double readPosition[2] {};
    Sampler::Sound::Ptr sound;
    int sampleBankId = 0;
    juce::Random random;
};
