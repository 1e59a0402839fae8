#pragma once

// The yardsticks of the convolution benchmark, each convolving one channel in blocks of a fixed
// size: zita-convolver (the Linux reference convolver, non-uniform partitions with its own
// threads), a uniformly partitioned overlap-save convolver on FFTW (one partition size, the
// block size, over the whole response), and direct convolution (a dot product per sample).

#include <fftw3.h>
#include <zita-convolver.h>

#include <algorithm>
#include <cstring>
#include <sched.h>
#include <stdexcept>
#include <vector>

namespace convolution_baselines
{
/** zita-convolver, one input and one output, partitions from the block size to 8192, its FFTW
    plans measured (its fastest set-up). */
class Zita
{
public:
    Zita (const std::vector<float>& response, int blockSize)
        : block (blockSize)
    {
        processor.set_options (Convproc::OPT_FFTW_MEASURE);

        if (processor.configure (1, 1, (uint32_t) response.size(), (uint32_t) blockSize, (uint32_t) blockSize,
                                 Convproc::MAXPART, 0.0f)
            != 0)
            throw std::runtime_error ("zita-convolver: configure failed");

        auto copy = response;
        processor.impdata_create (0, 0, 1, copy.data(), 0, (int) copy.size());

        if (processor.start_process (0, SCHED_OTHER) != 0)
            throw std::runtime_error ("zita-convolver: start_process failed");
    }

    ~Zita()
    {
        processor.stop_process();
        while (! processor.check_stop())
            sched_yield();
        processor.cleanup();
    }

    /** One block; waits for every partition level due (sync), as a fast offline run must. */
    void process (const float* input, float* output)
    {
        std::memcpy (processor.inpdata (0), input, sizeof (float) * (size_t) block);
        processor.process (true);
        std::memcpy (output, processor.outdata (0), sizeof (float) * (size_t) block);
    }

private:
    Convproc processor;
    int block;
};

/** Uniformly partitioned overlap-save on FFTW: partitions of the block size, transforms of twice
    that, a frequency-domain delay line of every partition's input spectrum. */
class FftwUniform
{
public:
    FftwUniform (const std::vector<float>& response, int blockSize)
        : block (blockSize),
          size (2 * blockSize),
          bins (blockSize + 1),
          partitions ((int) ((response.size() + (size_t) blockSize - 1) / (size_t) blockSize))
    {
        time = fftwf_alloc_real ((size_t) size);
        spectrum = fftwf_alloc_complex ((size_t) bins);
        forward = fftwf_plan_dft_r2c_1d (size, time, spectrum, FFTW_MEASURE);
        inverse = fftwf_plan_dft_c2r_1d (size, spectrum, time, FFTW_MEASURE);

        responseSpectra.assign ((size_t) (partitions * bins * 2), 0.0f);
        inputSpectra.assign ((size_t) (partitions * bins * 2), 0.0f);
        window.assign ((size_t) size, 0.0f);

        for (int p = 0; p < partitions; ++p)
        {
            std::fill (time, time + size, 0.0f);
            const auto start = (size_t) (p * block);
            const auto count = std::min ((size_t) block, response.size() - start);
            std::copy (response.begin() + (long) start, response.begin() + (long) (start + count), time);
            fftwf_execute (forward);
            // The inverse is unscaled: fold 1/N into the response.
            for (int k = 0; k < bins; ++k)
            {
                responseSpectra[(size_t) (2 * (p * bins + k))] = spectrum[k][0] / (float) size;
                responseSpectra[(size_t) (2 * (p * bins + k) + 1)] = spectrum[k][1] / (float) size;
            }
        }
    }

    ~FftwUniform()
    {
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
        fftwf_free (time);
        fftwf_free (spectrum);
    }

    void process (const float* input, float* output)
    {
        // The window holds the previous block and this one.
        std::copy (window.begin() + block, window.end(), window.begin());
        std::copy (input, input + block, window.begin() + block);
        std::copy (window.begin(), window.end(), time);
        fftwf_execute (forward);

        float* newest = inputSpectra.data() + 2 * (size_t) (slot * bins);
        std::memcpy (newest, spectrum, sizeof (float) * 2 * (size_t) bins);

        std::vector<float>& sum = accumulator;
        sum.assign (2 * (size_t) bins, 0.0f);

        for (int p = 0; p < partitions; ++p)
        {
            const float* h = responseSpectra.data() + 2 * (size_t) (p * bins);
            const float* x = inputSpectra.data() + 2 * (size_t) (((slot - p + partitions) % partitions) * bins);
            float* s = sum.data();

            for (int k = 0; k < bins; ++k)
            {
                s[2 * k] += h[2 * k] * x[2 * k] - h[2 * k + 1] * x[2 * k + 1];
                s[2 * k + 1] += h[2 * k] * x[2 * k + 1] + h[2 * k + 1] * x[2 * k];
            }
        }

        std::memcpy (spectrum, sum.data(), sizeof (float) * 2 * (size_t) bins);
        fftwf_execute (inverse);
        std::copy (time + block, time + size, output); // overlap-save: the second half is valid
        slot = (slot + 1) % partitions;
    }

private:
    const int block, size, bins, partitions;
    float* time = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forward, inverse;
    std::vector<float> responseSpectra, inputSpectra, window, accumulator;
    int slot = 0;
};

/** Direct convolution: for each output sample, the dot product of the response with the input
    history, four lanes at a time. */
class Direct
{
public:
    Direct (const std::vector<float>& response, int blockSize)
        : block (blockSize),
          taps ((int) response.size()),
          reversed (response.rbegin(), response.rend()),
          history ((size_t) (taps - 1 + blockSize), 0.0f)
    {
        reversed.resize ((reversed.size() + 3) / 4 * 4, 0.0f);
        history.resize (history.size() + 4, 0.0f);
    }

    void process (const float* input, float* output)
    {
        std::copy (history.begin() + block, history.begin() + block + taps - 1, history.begin());
        std::copy (input, input + block, history.begin() + taps - 1);

        using Lanes = float __attribute__ ((vector_size (16)));
        const int groups = (int) reversed.size() / 4;

        for (int n = 0; n < block; ++n)
        {
            Lanes sum {};
            const float* x = history.data() + n;
            for (int g = 0; g < groups; ++g)
            {
                Lanes a, b;
                std::memcpy (&a, reversed.data() + 4 * g, sizeof (a));
                std::memcpy (&b, x + 4 * g, sizeof (b));
                sum += a * b;
            }
            output[n] = sum[0] + sum[1] + sum[2] + sum[3];
        }
    }

private:
    const int block, taps;
    std::vector<float> reversed, history;
};
} // namespace convolution_baselines
