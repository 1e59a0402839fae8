#pragma once

// The real FFT core: forward and backward transforms of real single-precision sequences of
// N = 2^a * 3^b points (a >= 5), computed four floats at a time (SSE on x86-64, a portable
// four-lane fallback elsewhere). pffftNewSetup() prepares every table for one size;
// pffftTransform() then transforms one array with it.
//
// Spectra use the ordered layout, for the forward output and the backward input alike:
//     [0] = X_0, [1] = X_N/2 (both real), [2k] = Re X_k, [2k + 1] = Im X_k (0 < k < N/2)
// where X_k = sum x[n] e^(-2 pi i k n / N). Neither direction scales: backward (forward (x)) = N x.
//
// Threads: make a set-up on any thread (it allocates). A set-up carries the scratch space its
// transforms work in, so one set-up must not transform on two threads at once; each thread (each
// analyser, each convolver) owns its own set-up. A transform allocates nothing, takes no lock and
// keeps nothing between calls, so it is safe on the audio thread.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

struct PffftSetup
{
    static constexpr int maxFactors = 13;

    int32_t size = 0;        // N
    int32_t vectorCount = 0; // N / 8: complex four-float vectors in a spectrum

    /** [0] = N / 4, [1] = the number of factors f, [2 .. f + 1] = the radices (4, 2 or 3) in the
        order the backward passes use them: an optional 2, then 4s, then 3s. */
    int32_t factors[2 + maxFactors] {};

    int32_t transformKind = 0; // always 0: real transforms

    float* tables = nullptr;       // N floats, 64-byte aligned
    float* laneTwiddles = nullptr; // tables[0 .. 6 N/8): combine the four lane spectra
    float* passTwiddles = nullptr; // tables[6 N/8 .. N): the radix passes

    /** 2 N floats, 64-byte aligned, that the passes alternate through. */
    float* scratch = nullptr;

    PffftSetup() = default;
    ~PffftSetup();

private:
    struct FreeDeleter
    {
        void operator() (void* p) const noexcept;
    };
    std::unique_ptr<float, FreeDeleter> tableBlock, scratchBlock;

    friend std::unique_ptr<PffftSetup> pffftNewSetup (int32_t size);

    JUCE_DECLARE_NON_COPYABLE (PffftSetup)
};

/** Direction codes of pffftTransform. */
constexpr int32_t pffftForward = 0;
constexpr int32_t pffftBackward = 1;

/** A set-up for transforms of `size` points, or nullptr when the size is not N = 2^a * 3^b with
    a >= 5 (at most 13 radix passes) or its tables could not be allocated. */
std::unique_ptr<PffftSetup> pffftNewSetup (int32_t size);

/** Transforms N floats from input to output (both 16-byte aligned; they may be the same array).
    Direction pffftForward: real input, ordered spectrum out. pffftBackward: ordered spectrum in,
    real output. Any other direction leaves the output untouched. Never allocates. */
void pffftTransform (PffftSetup& setup, const float* input, float* output, int32_t direction) noexcept;
