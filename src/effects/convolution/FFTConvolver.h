#pragma once

// A uniformly partitioned convolver with no latency: the response is cut into segments of B
// samples, each kept as the spectrum of a 2B-point transform; the input is gathered in blocks of
// B whose spectra wait in a ring. Every call transforms the block gathered so far (padded with
// zeros), multiplies it with the first segment and adds the products of the older blocks with
// the later segments (those are summed once, when a block starts, and reused by every call
// inside it), so each output sample is final as soon as its input sample has arrived, whatever
// the call lengths. Overlap-add joins the blocks.
//
// Once the input has been silent long enough for everything it left in the convolver to have
// played out (a whole ring of silent blocks), silent input costs no transforms: the output is
// exactly the zeros the transforms would give, until sound comes in again.
//
// Threads: init() and reset() allocate and free (off the render thread). process(),
// processBlock() and skipBlocks() allocate nothing and take no lock; one thread at a time calls them.

#include "effects/convolution/ConvolveBuffer.h"
#include "effects/convolution/FFTWrapperPFFFT.h"
#include "effects/convolution/SplitSpectrum.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Convolve
{
/** Response samples at the end whose magnitude is below this are dropped before anything else. */
constexpr float trimThreshold = 1.0e-6f;

/** The smallest block the engine uses: the FFT core transforms nothing under 2 x 16 points. */
constexpr std::size_t minimumBlockSize = FFTWrapper::PFFFT::minimumSize / 2;

/** The length of the response once trailing samples below trimThreshold are dropped. */
std::size_t trimmedLength (const float* response, std::size_t length) noexcept;

/** The smallest power of two >= value (1 for 0). */
std::size_t nextPowerOfTwo (std::size_t value) noexcept;

class FFTConvolver
{
public:
    FFTConvolver() = default;
    virtual ~FFTConvolver();

    /** Sets the convolver up for blocks of `blockSize` (raised to a power of two, at least
        minimumBlockSize) and the response's first `length` samples, after trimming. A zero block
        size or a response that trims to nothing leaves it silent. Throws std::bad_alloc when
        memory runs out. */
    void init (std::size_t blockSize, const float* response, std::size_t length);

    /** Writes `length` output samples for `length` input samples (overwriting, not adding).
        input and output may be the same array. Render thread (or the far-tail worker). */
    void process (const float* input, float* output, std::size_t length) noexcept;

    /** The same as process() for one whole block (`length` = the block size, called at a
        block's start) whose spectrum is at hand: the forward transform of the block followed by
        as many zeros, as another convolver of the same block size has just made of the same
        input. Saves that transform; falls back to process() when the call does not fit. */
    void processBlock (const float* input, const SplitSpectrum& inputSpectrum, float* output,
                       std::size_t length) noexcept;

    /** The spectrum of the block this convolver finished last (zeros for a silent block), for a
        convolver of the same block size fed the same block; null without a response or in the
        middle of a block. Valid until the next call that processes. */
    const SplitSpectrum* finishedBlockSpectrum() const noexcept;

    /** Moves on by `count` whole blocks as if they had been silent, without computing them, and
        forgets the overlap of the last block: what a late caller does to stay in time. Only at a
        block boundary (nothing gathered). */
    void skipBlocks (std::size_t count) noexcept;

    /** Whether everything the input left in the convolver has played out (every spectrum in the
        ring, the overlap and the part of a block gathered so far are zero): silent input from
        here on gives exact zeros. True without a response. Same thread as process(). */
    bool isQuiet() const noexcept { return quiet; }

    /** Moves on by `length` samples of silent input, writing nothing: the state process() leaves
        for that many zeros while quiet. Only while isQuiet(); same thread as process(). */
    void passSilence (std::size_t length) noexcept;

    /** Back to the empty, silent state, freeing everything. */
    void reset();

    std::size_t getBlockSize() const noexcept { return blockSize; }
    std::size_t getSegmentCount() const noexcept { return segmentCount; }

private:
    /** The products for the newest block (its spectrum in the ring), the inverse transform and
        `count` output samples from inputFill on. */
    void convolveNewest (bool blockStarts, float* output, std::size_t count) noexcept;
    void finishBlock (bool blockWasSilent) noexcept;

    std::size_t blockSize = 0;                                   // B
    std::size_t segmentSize = 0;                                 // 2B, the transform size
    std::size_t segmentCount = 0;                                // S; 0 = silent
    std::size_t binCount = 0;                                    // B + 1
    std::vector<std::unique_ptr<SplitSpectrum>> inputSpectra;    // ring of the last S input blocks
    std::vector<std::unique_ptr<SplitSpectrum>> responseSpectra; // one per response segment
    Buffer<float> workBuffer;                                    // 2B: the inverse transform
    FFTWrapper::PFFFT fft;
    SplitSpectrum olderSum; // products of segments 1 .. S-1 with the older blocks
    SplitSpectrum blockSum; // olderSum + the newest block's product
    Buffer<float> overlap;  // B: second half of the last finished block's inverse transform
    std::size_t newestSlot = 0;
    Buffer<float> inputBlock; // 2B: the block being gathered, then B zeros that stay zero
    std::size_t inputFill = 0;

    // Silence: the gathered part of the block is all zero; whole silent blocks in a row; and
    // whether every spectrum in the ring and the overlap are zero, so silent input needs no work.
    bool blockSilentSoFar = true;
    std::size_t silentBlocks = 0;
    bool quiet = true;

    FFTConvolver (const FFTConvolver&) = delete;
    FFTConvolver& operator= (const FFTConvolver&) = delete;
};
} // namespace Convolve
