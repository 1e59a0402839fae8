#include "effects/convolution/FFTConvolver.h"

#include "model/SilentSamples.h"

#include <algorithm>
#include <cmath>

namespace Convolve
{
std::size_t trimmedLength (const float* response, std::size_t length) noexcept
{
    if (response == nullptr)
        return 0;

    while (length > 0 && std::abs (response[length - 1]) < trimThreshold)
        --length;

    return length;
}

std::size_t nextPowerOfTwo (std::size_t value) noexcept
{
    std::size_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

FFTConvolver::~FFTConvolver() = default;

void FFTConvolver::reset()
{
    blockSize = segmentSize = segmentCount = binCount = 0;
    inputSpectra.clear();
    responseSpectra.clear();
    workBuffer.resize (0);
    fft.init (0);
    olderSum.resize (0);
    blockSum.resize (0);
    overlap.resize (0);
    inputBlock.resize (0);
    newestSlot = inputFill = 0;
    blockSilentSoFar = quiet = true;
    silentBlocks = 0;
}

void FFTConvolver::init (std::size_t requestedBlockSize, const float* response, std::size_t length)
{
    reset();

    if (requestedBlockSize == 0)
        return;

    length = trimmedLength (response, length);

    if (length == 0)
        return;

    const auto b = nextPowerOfTwo (std::max (requestedBlockSize, minimumBlockSize));
    const auto segments = (length + b - 1) / b;

    fft.init (2 * b);
    workBuffer.resize (2 * b);

    inputSpectra.reserve (segments);
    responseSpectra.reserve (segments);

    for (std::size_t i = 0; i < segments; ++i)
    {
        inputSpectra.push_back (std::make_unique<SplitSpectrum>());
        inputSpectra.back()->resize (b + 1);

        const auto offset = i * b;
        const auto count = std::min (b, length - offset);
        workBuffer.clear();
        std::copy (response + offset, response + offset + count, workBuffer.data());

        responseSpectra.push_back (std::make_unique<SplitSpectrum>());
        auto& spectrum = *responseSpectra.back();
        spectrum.resize (b + 1);
        fft.fft (workBuffer.data(), spectrum.real(), spectrum.imag());
    }

    workBuffer.clear();
    olderSum.resize (b + 1);
    blockSum.resize (b + 1);
    overlap.resize (b);
    inputBlock.resize (2 * b);

    blockSize = b;
    segmentSize = 2 * b;
    segmentCount = segments;
    binCount = b + 1;
    newestSlot = 0;
    inputFill = 0;
    blockSilentSoFar = quiet = true;
    silentBlocks = 0;
}

void FFTConvolver::process (const float* input, float* output, std::size_t length) noexcept
{
    if (segmentCount == 0)
    {
        std::fill (output, output + length, 0.0f);
        return;
    }

    std::size_t done = 0;

    while (done < length)
    {
        const bool blockStarts = inputFill == 0;
        const auto chunk = std::min (length - done, blockSize - inputFill);
        const float* x = input + done;
        const bool chunkIsSilent = SilentSamples::allZero (x, chunk);

        if (quiet && chunkIsSilent)
        {
            // Nothing sounds in the convolver and nothing comes in: the output is silence.
            std::fill (output + done, output + done + chunk, 0.0f);
            passSilence (chunk);
            done += chunk;
            continue;
        }

        if (quiet)
        {
            olderSum.setToZero(); // the ring holds only silence; a block begun quietly sums nothing
            quiet = false;
        }

        blockSilentSoFar = blockSilentSoFar && chunkIsSilent;
        std::copy (x, x + chunk, inputBlock.data() + inputFill);

        auto& newest = *inputSpectra[newestSlot];
        fft.fft (inputBlock.data(), newest.real(), newest.imag());
        convolveNewest (blockStarts, output + done, chunk);

        inputFill += chunk;
        done += chunk;

        if (inputFill == blockSize)
            finishBlock (blockSilentSoFar);
    }
}

void FFTConvolver::passSilence (std::size_t length) noexcept
{
    if (segmentCount == 0)
        return;

    // Each block that ends moves the ring on by one slot, as finishBlock() does.
    const auto blocksEnded = (inputFill + length) / blockSize;
    inputFill = (inputFill + length) % blockSize;
    newestSlot = (newestSlot + segmentCount - blocksEnded % segmentCount) % segmentCount;
}

void FFTConvolver::convolveNewest (bool blockStarts, float* output, std::size_t count) noexcept
{
    // With one segment there are no older blocks and olderSum stays zero.
    if (blockStarts && segmentCount > 1)
    {
        for (std::size_t i = 1; i < segmentCount; ++i)
        {
            auto slot = newestSlot + i;
            if (slot >= segmentCount)
                slot -= segmentCount;

            if (i == 1)
                olderSum.setToProduct (*responseSpectra[i], *inputSpectra[slot]);
            else
                olderSum.addProduct (*responseSpectra[i], *inputSpectra[slot]);
        }
    }

    blockSum.setToSumWithProduct (olderSum, *inputSpectra[newestSlot], *responseSpectra[0]);
    fft.ifft (workBuffer.data(), blockSum.real(), blockSum.imag());

    const float* fresh = workBuffer.data() + inputFill;
    const float* tail = overlap.data() + inputFill;

    for (std::size_t k = 0; k < count; ++k)
        output[k] = fresh[k] + tail[k];
}

void FFTConvolver::processBlock (const float* input, const SplitSpectrum& inputSpectrum, float* output,
                                 std::size_t length) noexcept
{
    const bool usable =
        segmentCount > 0 && inputFill == 0 && length == blockSize && inputSpectrum.getBinCount() == binCount;
    const bool silent = usable && SilentSamples::allZero (input, length);

    if (! usable || (quiet && silent))
    {
        process (input, output, length);
        return;
    }

    if (quiet)
    {
        olderSum.setToZero();
        quiet = false;
    }

    inputSpectra[newestSlot]->copyFrom (inputSpectrum);
    convolveNewest (true, output, blockSize);
    finishBlock (silent);
}

const SplitSpectrum* FFTConvolver::finishedBlockSpectrum() const noexcept
{
    if (segmentCount == 0 || inputFill != 0)
        return nullptr;

    // finishBlock() has moved the ring on by one: the finished block is one slot older.
    return inputSpectra[newestSlot + 1 == segmentCount ? 0 : newestSlot + 1].get();
}

void FFTConvolver::finishBlock (bool blockWasSilent) noexcept
{
    std::fill (inputBlock.data(), inputBlock.data() + blockSize, 0.0f);
    inputFill = 0;
    std::copy (workBuffer.data() + blockSize, workBuffer.data() + segmentSize, overlap.data());
    newestSlot = newestSlot == 0 ? segmentCount - 1 : newestSlot - 1;

    // After S silent blocks every spectrum in the ring is zero and so is the overlap the last of
    // them leaves: from then on silence is exact without transforms.
    silentBlocks = blockWasSilent ? silentBlocks + 1 : 0;
    blockSilentSoFar = true;
    quiet = silentBlocks >= segmentCount;
}

void FFTConvolver::skipBlocks (std::size_t count) noexcept
{
    if (segmentCount == 0 || count == 0)
        return;

    for (std::size_t i = 0; i < std::min (count, segmentCount); ++i)
    {
        inputSpectra[newestSlot]->setToZero();
        newestSlot = newestSlot == 0 ? segmentCount - 1 : newestSlot - 1;
    }

    // Beyond a whole ring every slot is silent already; only the position moves on.
    if (count > segmentCount)
        newestSlot = (newestSlot + segmentCount - (count - segmentCount) % segmentCount) % segmentCount;

    overlap.clear();
    std::fill (inputBlock.data(), inputBlock.data() + blockSize, 0.0f);
    inputFill = 0;
    blockSilentSoFar = true;
    silentBlocks += count;
    quiet = quiet || silentBlocks >= segmentCount;
}
} // namespace Convolve
