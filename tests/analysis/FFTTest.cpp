// The FFT interface: both back-ends keep one contract (magnitudes 2 |X_k| with DC and Nyquist
// in bin 0, the scaled half-complex layout), the portable inverse, size checks, and no
// allocation on the audio thread. Also the aligned buffer every analysis buffer is.

#include "analysis/FFT.h"
#include "analysis/JuceFFT.h"
#include "analysis/PFFFT.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using fixtures::randomSignal;

namespace
{
const double twoPi = 2.0 * juce::MathConstants<double>::pi;

// A cosine of exactly bin periods in size samples. With a whole number of periods nothing leaks
// into neighbouring bins, so a test can expect zero everywhere else.
AlignedBuffer cosineAtBin (int size, int bin)
{
    AlignedBuffer signal (size);
    for (int n = 0; n < size; ++n)
        signal[n] = (float) std::cos (twoPi * bin * n / size);
    return signal;
}

//==============================================================================
TEST (AlignedBuffer, IsZeroedAndSixteenByteAligned)
{
    // Counts that are not multiples of four check that neither the size nor the zeroing is rounded
    // to whole SIMD vectors in a way the caller sees.
    for (const int count : { 1, 3, 4, 17, 512, 4099 })
    {
        AlignedBuffer buffer (count);
        EXPECT_EQ (buffer.size(), count);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (buffer.getData()) % 16, 0u) << count;
        for (const float x : buffer)
            ASSERT_EQ (x, 0.0f);
    }
}

TEST (AlignedBuffer, EmptyAndMovedFromBuffersHoldNothing)
{
    AlignedBuffer negative (-5);
    EXPECT_TRUE (negative.isEmpty());
    EXPECT_EQ (negative.getData(), nullptr);

    AlignedBuffer source (8);
    source[7] = 3.0f;
    // The address is noted before the move: finding it again in the destination shows that the
    // allocation changed hands and was not copied.
    const float* data = source.getData();

    AlignedBuffer destination (std::move (source));
    EXPECT_EQ (destination.getData(), data);
    EXPECT_EQ (destination[7], 3.0f);
    EXPECT_TRUE (source.isEmpty());
}

//==============================================================================
struct BackEnd
{
    const char* name;
    bool useJuceFFT;
};

// Each TEST_P below runs once per back-end, so an expectation written there is part of the
// contract both must keep.
class EitherBackEnd : public ::testing::TestWithParam<BackEnd>
{
};

TEST_P (EitherBackEnd, CreatesTheRequestedKindWithItsFields)
{
    auto fft = createFFT (4096, GetParam().useJuceFFT);
    ASSERT_NE (fft, nullptr);

    // A dynamic_cast to the other class gives null, so this tells which back-end was really built.
    if (GetParam().useJuceFFT)
        EXPECT_NE (dynamic_cast<JuceFFT*> (fft.get()), nullptr);
    else
        EXPECT_NE (dynamic_cast<PFFFT*> (fft.get()), nullptr);

    EXPECT_EQ (fft->getSize(), 4096);
    // DC to Nyquist inclusive: 4096 / 2 + 1 = 2049. getMagnitudes() has one value fewer to give,
    // as Nyquist shares bin 0.
    EXPECT_EQ (fft->getNumBins(), 2049);
    EXPECT_EQ (fft->getInputBuffer().size(), 4096);
}

TEST_P (EitherBackEnd, ConstantInputPutsEverythingInBinZero)
{
    auto fft = createFFT (512, GetParam().useJuceFFT);
    ASSERT_NE (fft, nullptr);

    auto& input = fft->getInputBuffer();
    std::fill (input.begin(), input.end(), 1.0f);

    // Starting from -1, which no magnitude can be, a bin that is never written fails too.
    float out[4] = { -1.0f, -1.0f, -1.0f, -1.0f };
    fft->getMagnitudes (input, out, 4);

    // The 512 ones sum to X_0 = 512, doubled to 1024. At Nyquist they cancel in alternating signs,
    // so nothing is added to bin 0.
    EXPECT_NEAR (out[0], 1024.0f, 1.0e-3f);
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR (out[k], 0.0f, 1.0e-3f) << k;
}

TEST_P (EitherBackEnd, ImpulseGivesTwoInEveryBinAndDcWithNyquistInBinZero)
{
    const int size = 512;
    auto fft = createFFT (size, GetParam().useJuceFFT);
    ASSERT_NE (fft, nullptr);

    AlignedBuffer impulse (size);
    impulse[0] = 1.0f;
    std::vector<float> out ((size_t) size / 2);
    fft->getMagnitudes (impulse, out.data(), size / 2);

    // An impulse has X_k = 1 in every bin. DC and Nyquist are both 1 and combine as the root of
    // their squares: 2 x sqrt (1 + 1), about 2.83, where the other bins give 2 x 1.
    EXPECT_NEAR (out[0], 2.0f * std::sqrt (2.0f), 1.0e-6f);
    for (int k = 1; k < size / 2; ++k)
        ASSERT_NEAR (out[(size_t) k], 2.0f, 1.0e-6f) << k;
}

TEST_P (EitherBackEnd, ForwardCosineIsScaledToAnEightThousandPointTransform)
{
    for (const int size : { 8192, 4096 })
    {
        auto fft = createFFT ((uint32_t) size, GetParam().useJuceFFT);
        ASSERT_NE (fft, nullptr);

        const int bin = 37;
        const auto cosine = cosineAtBin (size, bin);
        AlignedBuffer out (size);
        fft->forwardTransform (cosine, out);

        // A unit cosine gives X_bin = size / 2, and the forward transform scales by 8192 / size:
        // 4096 x 1 for 8192 points, 2048 x 2 for 4096. The peak is therefore 4096 at both sizes.
        // The loop also covers the imaginary half, where a cosine leaves nothing.
        for (int i = 0; i < size; ++i)
            ASSERT_NEAR (out[i], i == bin ? 4096.0f : 0.0f, 0.02f) << "size " << size << " index " << i;
    }
}

TEST_P (EitherBackEnd, ForwardTransformUsesTheHalfComplexLayout)
{
    const int size = 512;
    auto fft = createFFT (size, GetParam().useJuceFFT);
    ASSERT_NE (fft, nullptr);

    const auto x = randomSignal (size, 4u);
    AlignedBuffer out (size);
    fft->forwardTransform (x, out);

    // Scale 8192 / 512 = 16; imaginary parts run backwards from the top.
    const double scale = 8192.0 / size;
    for (int k = 0; k <= size / 2; ++k)
    {
        // A plain DFT summed in double precision serves as the reference, independent of both
        // back-ends. The minus sign of the imaginary sum fixes the sign convention of the forward
        // transform.
        double re = 0.0, im = 0.0;
        for (int n = 0; n < size; ++n)
        {
            re += x[n] * std::cos (twoPi * k * n / size);
            im -= x[n] * std::sin (twoPi * k * n / size);
        }

        ASSERT_NEAR (out[k], scale * re, 2.0e-3) << "real part of bin " << k;
        // DC and Nyquist of a real signal have no imaginary part, and the layout has no slot for
        // one. Of the others, bin 1 has its imaginary part at index 511 and bin 255 at 257, just
        // above the real Nyquist value at 256.
        if (k > 0 && k < size / 2)
            ASSERT_NEAR (out[size - k], scale * im, 2.0e-3) << "imaginary part of bin " << k;
    }
}

TEST_P (EitherBackEnd, MagnitudeCountsOutsideTheSpectrumAreHandled)
{
    const int size = 64;
    auto fft = createFFT (size, GetParam().useJuceFFT);
    ASSERT_NE (fft, nullptr);

    const auto x = randomSignal (size, 8u);
    // The -1 fill tells values written as zero from values left alone. tooMany has a slot for each
    // of the 64 values asked for, since the part beyond the spectrum is written as well.
    std::vector<float> all ((size_t) size / 2), zeroCount ((size_t) size / 2, -1.0f), tooMany ((size_t) size, -1.0f);

    fft->getMagnitudes (x, all.data(), size / 2);
    fft->getMagnitudes (x, zeroCount.data(), 0);  // zero or less: N/2
    fft->getMagnitudes (x, tooMany.data(), size); // beyond N/2: zeros

    EXPECT_EQ (zeroCount, all);
    for (int k = 0; k < size; ++k)
        EXPECT_EQ (tooMany[(size_t) k], k < size / 2 ? all[(size_t) k] : 0.0f) << k;
}

TEST_P (EitherBackEnd, ShortBuffersLeaveTheOutputUntouched)
{
    auto fft = createFFT (256, GetParam().useJuceFFT);
    ASSERT_NE (fft, nullptr);

    // Half the 256 samples the transform needs. Both calls must refuse it without touching the
    // output, which the 5.0 markers show.
    AlignedBuffer shortInput (128), output (256);
    output[0] = 5.0f;
    float magnitudes[4] = { 5.0f, 5.0f, 5.0f, 5.0f };

    fft->getMagnitudes (shortInput, magnitudes, 4);
    fft->forwardTransform (shortInput, output);

    EXPECT_EQ (magnitudes[0], 5.0f);
    EXPECT_EQ (output[0], 5.0f);
}

TEST_P (EitherBackEnd, TransformsAllocateNothing)
{
    auto fft = createFFT (16384, GetParam().useJuceFFT);
    ASSERT_NE (fft, nullptr);

    // The signal and the buffers are made before the guarded calls, so that their own allocations
    // are not counted against the transforms.
    const auto x = randomSignal (16384, 6u);
    AlignedBuffer spectrum (16384), back (16384);
    std::vector<float> magnitudes (1024);

    EXPECT_NO_HEAP_TRAFFIC (fft->getMagnitudes (x, magnitudes.data(), 1024));
    EXPECT_NO_HEAP_TRAFFIC (fft->forwardTransform (x, spectrum));
    EXPECT_NO_HEAP_TRAFFIC (fft->inverseTransform (spectrum, back));
}

// The last argument names the instances after the back-end, so a failure reads PFFFT or JuceFFT
// instead of an index. GoogleTest accepts letters, digits and underscores in such names, and each
// must be unique.
INSTANTIATE_TEST_SUITE_P (BackEnds, EitherBackEnd,
                          ::testing::Values (BackEnd { "PFFFT", false }, BackEnd { "JuceFFT", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (FFTBackEnds, GiveTheSameMagnitudes)
{
    const int size = 4096;
    auto portable = createFFT (size, false);
    auto juce = createFFT (size, true);
    ASSERT_NE (portable, nullptr);
    ASSERT_NE (juce, nullptr);

    const auto x = randomSignal (size, 12u);
    std::vector<float> a (2047), b (2047);
    portable->getMagnitudes (x, a.data(), 2047);
    juce->getMagnitudes (x, b.data(), 2047);

    // The tolerance grows with the transform: 2 x 4096 = 8192 is what a constant input of 1 gives
    // in bin 0, and 4.0e-6 of it is about 0.033. Float rounding differs between the back-ends, so
    // exact equality can't be asked for.
    const float tolerance = 4.0e-6f * 2.0f * (float) size;
    for (size_t k = 0; k < a.size(); ++k)
        ASSERT_NEAR (a[k], b[k], tolerance) << k;
}

TEST (PFFFTBackEnd, InverseUndoesTheDftButNotTheScale)
{
    // At 8192 points the forward scale is 1 and could not be told from a fully undone one; 4096
    // points show that the factor 2 remains after the round trip.
    for (const int size : { 8192, 4096 })
    {
        auto fft = createFFT ((uint32_t) size, false);
        ASSERT_NE (fft, nullptr);

        const auto x = randomSignal (size, 13u);
        AlignedBuffer spectrum (size), back (size);
        fft->forwardTransform (x, spectrum);
        fft->inverseTransform (spectrum, back);

        const float expectedScale = 8192.0f / (float) size; // 1 for 8192 points, 2 for 4096
        for (int n = 0; n < size; ++n)
            ASSERT_NEAR (back[n], expectedScale * x[n], 1.0e-5f) << "size " << size << " sample " << n;
    }
}

TEST (JuceFFTBackEnd, InverseLeavesTheOutputAlone)
{
    auto fft = createFFT (1024, true);
    ASSERT_NE (fft, nullptr);

    const auto spectrum = randomSignal (1024, 14u);
    AlignedBuffer out (1024);
    // Index 10 would show an output that is cleared, index 11, zero from construction, one that is
    // filled.
    out[10] = 7.0f;
    fft->inverseTransform (spectrum, out);
    EXPECT_EQ (out[10], 7.0f);
    EXPECT_EQ (out[11], 0.0f);
}

TEST (CreateFFT, RefusesSizesItsBackEndCannotTransform)
{
    for (const uint32_t size : { 0u, 16u, 100u, 480u, 8191u, 0x80000000u })
        EXPECT_EQ (createFFT (size, false), nullptr) << "PFFFT " << size;

    // 96 is 32 x 3: refused here for not being a power of two, yet accepted by PFFFT below.
    // 0x80000000 is a power of two but one more than the largest int, so the form of the number
    // alone does not decide.
    for (const uint32_t size : { 0u, 1u, 96u, 1000u, 0x80000000u })
        EXPECT_EQ (createFFT (size, true), nullptr) << "JuceFFT " << size;

    EXPECT_NE (createFFT (96, false), nullptr);
    EXPECT_NE (createFFT (64, true), nullptr);
}
} // namespace
