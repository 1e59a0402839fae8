#pragma once

// The processing kinds of the voice filters, by the numbers script voice descriptions use.
// A plain set of constants: any thread.

namespace VoiceFilterType
{
enum : int
{
    none = 0, // does nothing and reports failure
    lowPass = 1,
    bandPass = 2,
    highPass = 3,
    notch = 4,
    peak = 5,
    bell = 6,
    lowShelf = 7,
    highShelf = 8,
    gainDecibels = 9, // gain ramp, setup takes decibels
    gainFactor = 10,  // gain ramp, setup takes a factor
    mixer = 11,
    ladder = 20,
    hardClip = 30,
    softClip = 31,
    circuit = 32,
    sampler = 100,
    guitarSource = 101
};

constexpr bool isStateVariable (int type) noexcept
{
    return type >= lowPass && type <= highShelf;
}
constexpr bool isGainRamp (int type) noexcept
{
    return type == gainDecibels || type == gainFactor;
}
} // namespace VoiceFilterType
