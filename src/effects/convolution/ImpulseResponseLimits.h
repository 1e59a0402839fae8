#pragma once

// The bounds every impulse response of the convolution keeps, wherever it comes from: the file
// reader refuses responses outside them, the resampler cuts its output to the length, and the
// convolver processor plays nothing from a response rate below the lowest.
//
// Threads: constants only.

#include <cstdint>

/** The longest response, in samples at any rate: 20 s at 192 kHz. */
constexpr int64_t maxResponseSamples = 20 * 192000;

/** Response sample rates the convolution plays, Hz. */
constexpr int minResponseRate = 1000;
constexpr int maxResponseRate = 384000;

/** Channels a response contributes: left and right. Further channels are not read. */
constexpr int maxResponseChannels = 2;
