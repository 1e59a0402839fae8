#pragma once

// Window tables for the short-time analyser: createWindow() builds one of seventeen kinds,
// createKaiserWindow() the Kaiser window of any beta. Every value is computed in double
// precision and stored as a float.
//
// Threads: any thread; both functions allocate the table they return, so not the audio thread.

#include "analysis/AlignedBuffer.h"

#include <cstdint>

/** The window kinds createWindow() knows. Kinds from `count` on (and negative kinds, read as
    unsigned) give an all-zero table, like `none`. */
struct WindowKind
{
    static constexpr uint32_t rectangular = 0;
    static constexpr uint32_t hannRiseThenFlat = 1; // Hann over the first half, then 1
    static constexpr uint32_t hamming = 2;
    static constexpr uint32_t hann = 3;
    static constexpr uint32_t hannProduct = 4; // Hann written as 0.5 (1 - cos): same values
    static constexpr uint32_t blackman = 5;
    static constexpr uint32_t blackmanHarris = 6; // four terms
    static constexpr uint32_t gaussian = 7;       // centred on N/2
    static constexpr uint32_t welch = 8;
    static constexpr uint32_t hannRiseWelchFall = 9;
    static constexpr uint32_t triangular = 10; // centred on N/2
    static constexpr uint32_t kaiser = 11;     // beta 3
    static constexpr uint32_t tukey = 12;      // taper ratio 0.5
    static constexpr uint32_t none = 13;       // all zeros
    static constexpr uint32_t flatTop = 14;
    static constexpr uint32_t hannPoisson = 15; // alpha 2
    static constexpr uint32_t quartic = 16;
    static constexpr uint32_t count = 17;
};

/** A window table of `length` values of the given kind. Windows of one point are {1} (or {0}
    for the all-zero kinds); a length of 0 gives an empty table. */
AlignedBuffer createWindow (uint32_t kind, uint32_t length);

/** The Kaiser window of `length` points: w[i] = I0 (beta sqrt (1 - x^2)) / I0 (beta) with
    x running from -1 to 1. A one-point window is {1}. */
AlignedBuffer createKaiserWindow (uint32_t length, double beta);
