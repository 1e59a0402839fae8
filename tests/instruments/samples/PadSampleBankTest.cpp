// The pad sample bank: the harmonic spectrum's bands and their limits, and the generated sound's
// samples, ranges and loop.

#include "instruments/samples/PadSampleBank.h"
#include "instruments/samples/MonoSound.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double pitchHz (int pitch)
{
    return 6.875 * std::exp ((pitch + 3) / 12.0 * 0.69314718055995);
}

double hzOfBin (int bin)
{
    return bin * 44100.0 / PadSampleBank::fftSize;
}
} // namespace

TEST (PadSampleBank, EachHarmonicIsANarrowBandAtItsMultipleOfThePitch)
{
    PadSampleBank bank;
    bank.fillHarmonicSpectrum (69);

    const auto& s = bank.spectrum;
    const auto peak = std::max_element (s.begin(), s.end());
    EXPECT_EQ (*peak, 1.0f);
    EXPECT_NEAR ((double) (peak - s.begin()), 440.0 * 262144.0 / 44100.0, 1.0) << "the first harmonic is strongest";

    // The first band spans |x| <= 3.8357 band widths around bin 2615.4 and nothing outside it.
    const double c = 440.0 / 44100.0, w = 440.0 * 0.0034717485095028255 / 88200.0;
    for (int k = 2500; k < 2750; ++k)
    {
        const double x = (k / 262144.0 - c) / w;
        if (x * x > 14.71280603)
            EXPECT_EQ (s[(size_t) k], 0.0f) << k;
        else
            EXPECT_GT (s[(size_t) k], 0.0f) << k;
    }

    // Between the bands the spectrum is empty.
    EXPECT_EQ (s[(size_t) std::lround (660.0 * 262144.0 / 44100.0)], 0.0f);
}

TEST (PadSampleBank, HarmonicsAboveHalfTheRateAddNothing)
{
    PadSampleBank bank;
    bank.fillHarmonicSpectrum (87); // about 1244.5 Hz: the 18th harmonic lies above 22050 Hz

    const double f0 = pitchHz (87);
    int loudestBand = 0;
    for (int k = 0; k < PadSampleBank::numBins; ++k)
        if (bank.spectrum[(size_t) k] > 0.0f)
            loudestBand = std::max (loudestBand, (int) std::lround (hzOfBin (k) / f0));

    EXPECT_EQ (loudestBand, 17);
}

TEST (PadSampleBank, AGeneratedSoundLoopsAsAWholeAndPeaksAt32700)
{
    PadSampleBank bank;
    bank.setSeed (1234);
    bank.fillHarmonicSpectrum (45);
    bank.generateSound (45);

    ASSERT_EQ (bank.sounds.size(), 1u);
    const auto& sound = *bank.sounds.front();
    const auto* samples = sound.getInt16Data();
    ASSERT_NE (samples, nullptr);

    EXPECT_EQ (sound.numSamples, 262144);
    EXPECT_EQ (sound.getPeak(), 32700.0f);
    EXPECT_EQ (sound.rootKey, 45);
    EXPECT_EQ (sound.fadeInSamples, 1000);
    EXPECT_EQ (sound.loopStart, 0);
    EXPECT_EQ (sound.loopEnd, 262144);
    EXPECT_TRUE (sound.appliesToNote (45, 1));
    EXPECT_TRUE (sound.appliesToNote (45, 127));
    EXPECT_FALSE (sound.appliesToNote (45, 0));
    EXPECT_FALSE (sound.appliesToNote (44, 64));
    EXPECT_FALSE (sound.appliesToNote (46, 64));

    // Seamless: the step from the last sample into the first is no larger than the steps inside.
    int largestStep = 0;
    for (int i = 1; i < sound.numSamples; ++i)
        largestStep = std::max (largestStep, std::abs (samples[i] - samples[i - 1]));
    EXPECT_LE (std::abs (samples[0] - samples[sound.numSamples - 1]), largestStep);
    EXPECT_GT (largestStep, 0);
}
