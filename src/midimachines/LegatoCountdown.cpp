/*
 * Keeps one counter and one channel per pitch, where a count of 0 means idle. startRelease sets
 * the counter, and advance, called once per block, lowers it and removes the note when it reaches
 * 0. Two notes of the same pitch on different channels share one timer, so the later release wins.
 */
#include "midimachines/LegatoCountdown.h"

#include "model/TarvexFrame.h"

#include <cmath>
#include <limits>

int LegatoCountdown::holdBlocks (int legatoMs, float frameDurationMs) noexcept
{
    constexpr double maxHoldBlocks = (double) std::numeric_limits<int>::max();

    const bool usableDuration = frameDurationMs > 0.0f && std::isfinite (frameDurationMs);
    const float durationMs = usableDuration ? frameDurationMs : std::numeric_limits<float>::min();

    // Double precision keeps the quotient finite even for the smallest duration.
    const double blocks = std::floor ((double) legatoMs / (double) durationMs + 0.5);

    // Tested before the cast, because converting a double beyond the int range is undefined.
    if (blocks >= maxHoldBlocks)
        return std::numeric_limits<int>::max();
    // 100 ms at 12 ms per block gives 8; 10 ms gives 1, which is raised to 2.
    return blocks > (double) minimumHoldBlocks ? (int) blocks : minimumHoldBlocks;
}

void LegatoCountdown::startRelease (int channel, int pitch, int blocks) noexcept
{
    if (! isTrackedPitch (pitch))
        return;

    releaseCountdown[(size_t) pitch] = blocks;
    releaseChannel[(size_t) pitch] = channel;
}

void LegatoCountdown::cancelRelease (int pitch) noexcept
{
    if (isTrackedPitch (pitch))
        releaseCountdown[(size_t) pitch] = 0;
}

void LegatoCountdown::endOthersAtNextBlock (int pitch) noexcept
{
    // The count becomes 1, not 0: advance skips idle pitches, so at 0 the note would never be
    // removed.
    for (int k = 0; k < numPitches; ++k)
        if (k != pitch && releaseCountdown[(size_t) k] > 0)
            releaseCountdown[(size_t) k] = 1;
}

int LegatoCountdown::blocksLeft (int pitch) const noexcept
{
    return isTrackedPitch (pitch) ? releaseCountdown[(size_t) pitch] : 0;
}

void LegatoCountdown::advance (std::vector<TrackedNote>& notes)
{
    for (int k = 0; k < numPitches; ++k)
    {
        auto& count = releaseCountdown[(size_t) k];
        if (count < 1)
            continue;

        if (--count == 0)
            TarvexFrame::removeNote (notes, releaseChannel[(size_t) k], k);
    }
}
