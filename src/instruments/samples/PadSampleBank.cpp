/*
 * Builds looping pad waveforms from a computed spectrum. fillHarmonicSpectrum() must run before
 * generateSound(), which uses whatever the shared spectrum holds and takes the pitch only for the
 * sound's keys. Each generated sound is appended to the bank with its own copy of the envelope.
 */
#include "instruments/samples/PadSampleBank.h"

#include "instruments/samples/MonoSound.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr double widthOfSixCents = 0.0034717485095028255; // 2^(6/1200) - 1
constexpr double bandLimit = 14.71280603;                 // x^2 beyond which a band adds nothing
constexpr double binsPerCycle = 262144.0;                 // 2^18: fftSize bins per cycle per sample
constexpr double ln2 = 0.69314718055995;

struct FftrConfigDeleter
{
    void operator() (kiss_fftr_state* state) const noexcept { kiss_fftr_free (state); }
};
} // namespace

PadSampleBank::PadSampleBank()
    : spectrum ((size_t) numBins, 0.0f)
{
    random.setSeedRandomly();
}

// Pitch 69 gives 6.875 * 2^(72 / 12) = 440 Hz.
double PadSampleBank::frequencyOfPitch (double pitch) noexcept
{
    return 6.875 * std::exp ((pitch + 3.0) / 12.0 * ln2);
}

void PadSampleBank::fillHarmonicSpectrum (int pitch)
{
    std::fill (spectrum.begin(), spectrum.end(), 0.0f);

    const double f0 = frequencyOfPitch ((double) pitch);

    for (int j = 1; j <= numHarmonics; ++j)
    {
        const double f = j * f0;
        // Centre and width are in cycles per sample, so bin k lies at k / 262144 and the last bins
        // approach 0.5, or 22050 Hz.
        const double c = f / generatedRate;
        const double w = f * widthOfSixCents / (2.0 * generatedRate);
        const float a = (1.0f / (float) j) / 1000.0f;

        // Visits only bins within four widths of the centre. Harmonics wholly above the spectrum
        // give an empty range: at 440 Hz that holds from the 51st (22440 Hz) on.
        const auto first = std::max<juce::int64> (0, (juce::int64) ((c - 4.0 * w) * binsPerCycle));
        const auto end = std::min<juce::int64> ((juce::int64) ((c + 4.0 * w) * binsPerCycle + 1.0), numBins);

        for (auto k = first; k < end; ++k)
        {
            const double x = ((double) k / binsPerCycle - c) / w;
            const double x2 = x * x;

            if (x2 > bandLimit)
                continue;

            // Dividing by the width lowers wider bands, so a band's area follows its 1/j amplitude
            // alone.
            const auto value = (float) ((double) a * std::exp (-x2) / w);
            auto& bin = spectrum[(size_t) k];
            // Where bands overlap the stronger value wins; they are not summed.
            bin = std::max (bin, value);
        }
    }

    const float peak = *std::max_element (spectrum.begin(), spectrum.end());

    if (peak > 0.0f)
        for (auto& bin : spectrum)
            bin /= peak;
}

void PadSampleBank::generateSound (int pitch)
{
    const int n = fftSize;
    std::vector<float> output ((size_t) n, 0.0f);
    std::vector<kiss_fft_cpx> bins ((size_t) n / 2 + 1);
    const std::vector<float> amplitudes (spectrum.begin(), spectrum.begin() + n / 2);

    std::unique_ptr<kiss_fftr_state, FftrConfigDeleter> inverse (kiss_fftr_alloc (n, 1, nullptr, nullptr));

    // Without a transform no sound is appended.
    if (inverse == nullptr)
        return;

    for (int i = 0; i < n / 2; ++i)
    {
        // Each call draws 131072 phases from one source, so with a fixed seed the result also
        // depends on how many sounds came before.
        const auto phase = (float) (random.nextDouble() * 2.0 * juce::MathConstants<double>::pi);
        bins[(size_t) i].r = amplitudes[(size_t) i] * std::cos (phase);
        bins[(size_t) i].i = amplitudes[(size_t) i] * std::sin (phase);
    }
    bins[(size_t) n / 2] = { 0.0f, 0.0f };

    // The inverse transform is unscaled, so the output is divided by its own peak below and its
    // largest sample lands at 32700 in magnitude.
    kiss_fftri (inverse.get(), bins.data(), output.data());

    float peak = 0.0f;
    for (const auto x : output)
        peak = std::max (peak, std::abs (x));

    std::vector<int16_t> samples ((size_t) n, 0);

    if (peak > 0.0f)
        for (int i = 0; i < n; ++i)
            samples[(size_t) i] = MonoSound::toSample ((double) (output[(size_t) i] / peak) * MonoSound::sampleScale);

    MonoSound::Ptr sound (new MonoSound());
    sound->setSamples (std::move (samples));
    sound->fadeInSamples = fadeInSamples;
    // The range is this one key, so findSound() returns the sound for no other.
    sound->rootKey = sound->lowKey = sound->highKey = pitch;
    sound->lowVelocity = 1;
    sound->highVelocity = 127;
    sound->loopStart = 0;
    sound->loopEnd = n; // the waveform loops as a whole
    sound->envelope = envelope;
    sound->sampleRate = generatedRate;

    sounds.push_back (sound);
}
