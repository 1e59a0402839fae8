#pragma once

// The voice filter that sums up to eight chains: each input runs on its own copy of the signal
// that reached the mixer, and the results are added. The list of inputs ends at the first null.
//
// Threads: as TarvexFilter. The two scratch buffers are sized at construction for blocks of up to
// maxBlockSamples two-channel samples; a longer block is mixed in pieces of that length.

#include "instruments/voices/TarvexFilter.h"

class MixerTarvexFilter : public TarvexFilter
{
public:
    static constexpr int maxInputs = 8;
    static constexpr int maxBlockSamples = 2048;
    static constexpr int scratchChannels = 2;

    explicit MixerTarvexFilter (TarvexFilterContext* context);

    /** Sets input i (0 .. 7) of the list; null ends the list there. */
    void setInput (int index, TarvexFilter* filter) noexcept;
    TarvexFilter* getInputAt (int index) const noexcept;

    bool processWave (int position, int releasePosition, juce::AudioBuffer<float>& buffer, float pitch,
                      float level) noexcept override;

    bool processSpectrum (int position, int releasePosition, TarvexSpectrum& spectrum, float pitch,
                          float level) noexcept override;

    void reset() noexcept override;

private:
    bool mixPiece (int position, int releasePosition, juce::AudioBuffer<float>& piece, float pitch,
                   float level) noexcept;

    TarvexFilter* inputs[maxInputs + 1] {}; // null-terminated
    juce::AudioBuffer<float> signalIn;      // "A": what reached the mixer
    juce::AudioBuffer<float> branch;        // "B": one input's copy
};
