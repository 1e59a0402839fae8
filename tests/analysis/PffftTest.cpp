// The real FFT core: exact spectra in the ordered layout for every accepted size, the inverse,
// the set-up tables, rejected sizes, and the real-time properties of a transform. The SSE kernel
// and the portable four-lane kernel are both run and compared.

#include "analysis/AlignedBuffer.h"
#include "analysis/PffftKernel.h"
#include "analysis/PffftSetup.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <random>
#include <vector>

using fixtures::randomSignal;

namespace
{
using Transform = void (*) (PffftSetup&, const float*, float*, int32_t);

struct NamedKernel
{
    const char* name;
    Transform transform;
};

const NamedKernel kernels[] = {
    { "native", [] (PffftSetup& s, const float* in, float* out, int32_t d) { pffftTransform (s, in, out, d); } },
    { "portable", &pffft::Kernel<pffft::ScalarFloat4>::transform },
};

/** Bins of a naive double-precision DFT, in the ordered layout. Large sizes check a spread of
    bins (always including the first and last few), small ones all of them. */
struct ReferenceSpectrum
{
    ReferenceSpectrum (const AlignedBuffer& x)
        : size (x.size())
    {
        const int half = size / 2;
        for (int k = 0; k <= half; ++k)
            if (size <= 4096 || k < 8 || k > half - 8 || k % (size / 512) == 3)
                bins.push_back (k);

        std::vector<double> cosines ((size_t) size), sines ((size_t) size);
        for (int m = 0; m < size; ++m)
        {
            const double angle = 2.0 * juce::MathConstants<double>::pi * m / size;
            cosines[(size_t) m] = std::cos (angle);
            sines[(size_t) m] = std::sin (angle);
        }

        for (const int k : bins)
        {
            // The table index is k * n mod size, stepped by k rather than divided out each time.
            double re = 0.0, im = 0.0;
            for (int n = 0, m = 0; n < size; ++n, m = (m + k < size) ? m + k : m + k - size)
            {
                re += x[n] * cosines[(size_t) m];
                im -= x[n] * sines[(size_t) m];
            }
            real.push_back (re);
            imaginary.push_back (im);
        }
    }

    /** Largest difference between these bins and an ordered spectrum, relative to the largest
        magnitude among them. */
    double relativeError (const float* ordered) const
    {
        double largestError = 0.0, largestMagnitude = 0.0;
        for (size_t b = 0; b < bins.size(); ++b)
        {
            const int k = bins[b];
            double re, im;
            if (k == 0)
            {
                re = ordered[0];
                im = 0.0;
            }
            else if (k == size / 2)
            {
                re = ordered[1];
                im = 0.0;
            }
            else
            {
                re = ordered[2 * k];
                im = ordered[2 * k + 1];
            }

            largestError = std::max ({ largestError, std::abs (re - real[b]), std::abs (im - imaginary[b]) });
            largestMagnitude = std::max (largestMagnitude, std::hypot (real[b], imaginary[b]));
        }
        return largestError / largestMagnitude;
    }

    int size;
    std::vector<int> bins;
    std::vector<double> real, imaginary;
};

/** y[n] = Z_0 + (-1)^n Z_N/2 + 2 sum (Re Z_k cos - Im Z_k sin), in double precision at one n. */
double naiveBackwardSample (const AlignedBuffer& z, int n)
{
    const int size = z.size();
    double y = z[0] + ((n % 2 == 0) ? z[1] : -z[1]);
    for (int k = 1; k < size / 2; ++k)
    {
        const double angle = 2.0 * juce::MathConstants<double>::pi * (double) (((long long) k * n) % size) / size;
        y += 2.0 * (z[2 * k] * std::cos (angle) - z[2 * k + 1] * std::sin (angle));
    }
    return y;
}

std::vector<int> acceptedSizes()
{
    std::vector<int> sizes;
    for (int size = 32; size <= 65536; size *= 2)
        sizes.push_back (size);

    // With factors of 3: odd and even numbers of radix-4 passes, and radix passes whose
    // sub-transforms have odd lengths.
    for (const int size : { 96, 192, 288, 576, 864, 2592, 3456, 12288, 27648 })
        sizes.push_back (size);
    return sizes;
}

class CoreSizes : public ::testing::TestWithParam<int>
{
};

TEST_P (CoreSizes, ForwardMatchesNaiveDft)
{
    const int size = GetParam();
    auto setup = pffftNewSetup (size);
    ASSERT_NE (setup, nullptr);

    const auto x = randomSignal (size, (unsigned) size);
    const ReferenceSpectrum reference (x);

    for (const auto& kernel : kernels)
    {
        AlignedBuffer out (size);
        kernel.transform (*setup, x.getData(), out.getData(), pffftForward);
        EXPECT_LT (reference.relativeError (out.getData()), 2.0e-6) << kernel.name;
    }
}

TEST_P (CoreSizes, BackwardMatchesNaiveInverse)
{
    const int size = GetParam();
    auto setup = pffftNewSetup (size);
    ASSERT_NE (setup, nullptr);

    const auto z = randomSignal (size, 7u + (unsigned) size);
    const int step = std::max (1, size / 64);

    std::vector<double> expected;
    double largest = 0.0;
    for (int n = 0; n < size; n += step)
    {
        expected.push_back (naiveBackwardSample (z, n));
        largest = std::max (largest, std::abs (expected.back()));
    }

    for (const auto& kernel : kernels)
    {
        AlignedBuffer y (size);
        kernel.transform (*setup, z.getData(), y.getData(), pffftBackward);

        double largestError = 0.0;
        for (int n = 0, i = 0; n < size; n += step, ++i)
            largestError = std::max (largestError, std::abs (y[n] - expected[(size_t) i]));
        EXPECT_LT (largestError / largest, 2.0e-6) << kernel.name;
    }
}

TEST_P (CoreSizes, BackwardOfForwardIsNTimesTheInput)
{
    const int size = GetParam();
    auto setup = pffftNewSetup (size);
    ASSERT_NE (setup, nullptr);

    const auto x = randomSignal (size, 3u * (unsigned) size);

    for (const auto& kernel : kernels)
    {
        AlignedBuffer spectrum (size), y (size);
        kernel.transform (*setup, x.getData(), spectrum.getData(), pffftForward);
        kernel.transform (*setup, spectrum.getData(), y.getData(), pffftBackward);

        double largestError = 0.0;
        for (int n = 0; n < size; ++n)
            largestError = std::max (largestError, (double) std::abs (y[n] / (float) size - x[n]));
        EXPECT_LT (largestError, 2.0e-6) << kernel.name;
    }
}

TEST_P (CoreSizes, InPlaceGivesTheSameResult)
{
    const int size = GetParam();
    auto setup = pffftNewSetup (size);
    ASSERT_NE (setup, nullptr);

    const auto x = randomSignal (size, 11u);

    for (const auto& kernel : kernels)
    {
        for (const int direction : { pffftForward, pffftBackward })
        {
            AlignedBuffer separate (size), inPlace (size);
            std::copy (x.begin(), x.end(), inPlace.begin());

            kernel.transform (*setup, x.getData(), separate.getData(), direction);
            kernel.transform (*setup, inPlace.getData(), inPlace.getData(), direction);

            for (int i = 0; i < size; ++i)
                ASSERT_EQ (separate[i], inPlace[i]) << kernel.name << " direction " << direction << " index " << i;
        }
    }
}

TEST_P (CoreSizes, PortableAndSseKernelsAgree)
{
    const int size = GetParam();
    auto setup = pffftNewSetup (size);
    ASSERT_NE (setup, nullptr);

    const auto x = randomSignal (size, 5u);

    for (const int direction : { pffftForward, pffftBackward })
    {
        AlignedBuffer native (size), portable (size);
        pffft::Kernel<pffft::NativeFloat4>::transform (*setup, x.getData(), native.getData(), direction);
        pffft::Kernel<pffft::ScalarFloat4>::transform (*setup, x.getData(), portable.getData(), direction);

        const float scale = std::sqrt ((float) size);
        for (int i = 0; i < size; ++i)
            ASSERT_NEAR (native[i], portable[i], 1.0e-6f * scale) << "direction " << direction << " index " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (AcceptedSizes, CoreSizes, ::testing::ValuesIn (acceptedSizes()));

//==============================================================================
TEST (PffftCore, ConstantAndAlternatingInputsFillDcAndNyquist)
{
    auto setup = pffftNewSetup (32);
    ASSERT_NE (setup, nullptr);

    for (const auto& kernel : kernels)
    {
        AlignedBuffer ones (32), alternating (32), out (32);
        for (int n = 0; n < 32; ++n)
        {
            ones[n] = 1.0f;
            alternating[n] = (n % 2 == 0) ? 1.0f : -1.0f;
        }

        kernel.transform (*setup, ones.getData(), out.getData(), pffftForward);
        for (int i = 0; i < 32; ++i)
            EXPECT_NEAR (out[i], i == 0 ? 32.0f : 0.0f, 1.0e-5f) << kernel.name << " index " << i;

        kernel.transform (*setup, alternating.getData(), out.getData(), pffftForward);
        for (int i = 0; i < 32; ++i)
            EXPECT_NEAR (out[i], i == 1 ? 32.0f : 0.0f, 1.0e-5f) << kernel.name << " index " << i;
    }
}

TEST (PffftCore, CosineAndSineAtBinFiveLandInTheirPair)
{
    const int size = 512;
    auto setup = pffftNewSetup (size);
    ASSERT_NE (setup, nullptr);

    AlignedBuffer cosine (size), sine (size), out (size);
    for (int n = 0; n < size; ++n)
    {
        const double angle = 2.0 * juce::MathConstants<double>::pi * 5.0 * n / size;
        cosine[n] = (float) std::cos (angle);
        sine[n] = (float) std::sin (angle);
    }

    for (const auto& kernel : kernels)
    {
        kernel.transform (*setup, cosine.getData(), out.getData(), pffftForward);
        for (int i = 0; i < size; ++i)
            EXPECT_NEAR (out[i], i == 10 ? 256.0f : 0.0f, 1.0e-3f) << kernel.name << " cosine index " << i;

        kernel.transform (*setup, sine.getData(), out.getData(), pffftForward);
        for (int i = 0; i < size; ++i)
            EXPECT_NEAR (out[i], i == 11 ? -256.0f : 0.0f, 1.0e-3f) << kernel.name << " sine index " << i;
    }
}

TEST (PffftCore, ImpulseHasAFlatSpectrum)
{
    const int size = 8192;
    auto setup = pffftNewSetup (size);
    ASSERT_NE (setup, nullptr);

    AlignedBuffer impulse (size), out (size);
    impulse[0] = 1.0f;
    pffftTransform (*setup, impulse.getData(), out.getData(), pffftForward);

    EXPECT_EQ (out[0], 1.0f);
    EXPECT_EQ (out[1], 1.0f);
    for (int k = 1; k < size / 2; ++k)
    {
        ASSERT_NEAR (out[2 * k], 1.0f, 1.0e-6f) << k;
        ASSERT_NEAR (out[2 * k + 1], 0.0f, 1.0e-6f) << k;
    }
}

//==============================================================================
TEST (PffftSetup, FactorListsOfTheSizesInUse)
{
    struct Case
    {
        int size;
        std::vector<int> factors;
    };
    const Case cases[] = {
        { 32, { 2, 4 } },
        { 96, { 2, 4, 3 } },
        { 192, { 4, 4, 3 } },
        { 512, { 2, 4, 4, 4 } },
        { 8192, { 2, 4, 4, 4, 4, 4 } },
        { 16384, { 4, 4, 4, 4, 4, 4 } },
        { 65536, { 4, 4, 4, 4, 4, 4, 4 } },
        { 3456, { 2, 4, 4, 3, 3, 3 } },
    };

    for (const auto& c : cases)
    {
        auto setup = pffftNewSetup (c.size);
        ASSERT_NE (setup, nullptr) << c.size;
        EXPECT_EQ (setup->size, c.size);
        EXPECT_EQ (setup->vectorCount, c.size / 8);
        EXPECT_EQ (setup->transformKind, 0);
        EXPECT_EQ (setup->factors[0], c.size / 4);
        const std::vector<int> factors (setup->factors + 2, setup->factors + 2 + setup->factors[1]);
        EXPECT_EQ (factors, c.factors) << c.size;
    }
}

TEST (PffftSetup, TablesAreAlignedAndHoldTheLaneTwiddles)
{
    const int size = 8192;
    auto setup = pffftNewSetup (size);
    ASSERT_NE (setup, nullptr);

    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (setup->tables) % 64, 0u);
    EXPECT_EQ (setup->laneTwiddles, setup->tables);
    EXPECT_EQ (setup->passTwiddles, setup->tables + 6 * (size / 8));

    // Lane twiddles: four k at a time, cos and sin of -2 pi (m + 1) k / N.
    for (const int k : { 0, 1, 5, 1023 })
    {
        const int i = k / 4, j = k % 4;
        for (int m = 0; m < 3; ++m)
        {
            const auto angle = (float) (-2.0 * juce::MathConstants<double>::pi * (m + 1) * k / size);
            EXPECT_EQ (setup->laneTwiddles[(2 * (3 * i + m)) * 4 + j], (float) std::cos ((double) angle));
            EXPECT_EQ (setup->laneTwiddles[(2 * (3 * i + m) + 1) * 4 + j], (float) std::sin ((double) angle));
        }
    }

    // First pass twiddles: the leading 2 (span N/8) starts with cos, sin of 2 pi / (N/4).
    const auto argh = (float) (2.0 * juce::MathConstants<double>::pi / (size / 4));
    EXPECT_EQ (setup->passTwiddles[0], (float) std::cos ((double) argh));
    EXPECT_EQ (setup->passTwiddles[1], (float) std::sin ((double) argh));
}

TEST (PffftSetup, RejectsSizesTheCoreCannotTransform)
{
    for (const int size : { 0, -32, 1, 8, 16, 24, 48, 100, 160, 480, 1000, 8191, 8193, 96 * 7 })
        EXPECT_EQ (pffftNewSetup (size), nullptr) << size;
}

TEST (PffftCore, UnknownDirectionLeavesTheOutputAlone)
{
    auto setup = pffftNewSetup (64);
    ASSERT_NE (setup, nullptr);

    const auto x = randomSignal (64, 1u);
    AlignedBuffer out (64);
    out[3] = 42.0f;
    pffftTransform (*setup, x.getData(), out.getData(), 2);
    EXPECT_EQ (out[3], 42.0f);
}

//==============================================================================
TEST (PffftCore, TransformsAllocateNothing)
{
    for (const int size : { 512, 65536 })
    {
        auto setup = pffftNewSetup (size);
        ASSERT_NE (setup, nullptr);
        auto x = randomSignal (size, 2u);
        AlignedBuffer out (size);

        EXPECT_NO_HEAP_TRAFFIC (pffftTransform (*setup, x.getData(), out.getData(), pffftForward));
        EXPECT_NO_HEAP_TRAFFIC (pffftTransform (*setup, out.getData(), x.getData(), pffftBackward));
        EXPECT_NO_HEAP_TRAFFIC (pffftTransform (*setup, x.getData(), x.getData(), pffftForward));
    }
}

// The largest transform's work area (256 KB at 65536 points) belongs to its set-up, so a
// transform runs on a thread whose whole stack is smaller than that.
TEST (PffftCore, LargestTransformRunsOnASmallStack)
{
    struct Job
    {
        PffftSetup* setup;
        AlignedBuffer* in;
        AlignedBuffer* out;

        static void* run (void* context)
        {
            auto& job = *static_cast<Job*> (context);
            pffftTransform (*job.setup, job.in->getData(), job.out->getData(), pffftForward);
            pffftTransform (*job.setup, job.out->getData(), job.out->getData(), pffftBackward);
            return nullptr;
        }
    };

    const int size = 65536;
    auto setup = pffftNewSetup (size);
    ASSERT_NE (setup, nullptr);
    auto x = randomSignal (size, 9u);
    AlignedBuffer out (size);
    Job job { setup.get(), &x, &out };

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, 128 * 1024);
    pthread_t thread;
    ASSERT_EQ (pthread_create (&thread, &attributes, &Job::run, &job), 0);
    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);

    for (int n = 0; n < size; n += 997)
        ASSERT_NEAR (out[n] / size, x[n], 1.0e-5f) << n;
}
} // namespace
