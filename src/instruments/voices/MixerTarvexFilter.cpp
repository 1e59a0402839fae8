/*
 * Feeds the incoming signal to several filters in parallel and leaves their sum in the same
 * buffer. processWave() cuts the block into pieces that fit the scratch buffers, and mixPiece()
 * saves the input, then runs each filter on a fresh copy of it. Spectra take another path, in
 * which the filters work on one shared spectrum in turn. A filter that returns false ends the call
 * at once with false.
 */
#include "instruments/voices/MixerTarvexFilter.h"

MixerTarvexFilter::MixerTarvexFilter (TarvexFilterContext* filterContext)
    : TarvexFilter (filterContext),
      signalIn (scratchChannels, 0),
      branch (scratchChannels, 0)
{
    type = VoiceFilterType::mixer;

    // Sized by setSize() itself, whose rounding the per-block setSize() calls share.
    signalIn.setSize (scratchChannels, maxBlockSamples);
    branch.setSize (scratchChannels, maxBlockSamples);
}

void MixerTarvexFilter::setInput (int index, TarvexFilter* filter) noexcept
{
    // Index 8 is refused although the array has nine entries, because the last one must stay null
    // to end the list.
    if (index >= 0 && index < maxInputs)
        inputs[index] = filter;
}

TarvexFilter* MixerTarvexFilter::getInputAt (int index) const noexcept
{
    return index >= 0 && index < maxInputs ? inputs[index] : nullptr;
}

void MixerTarvexFilter::reset() noexcept
{
    TarvexFilter::reset();
    // Set again after the base reset, so that the filter is still marked as a mixer afterwards.
    type = VoiceFilterType::mixer;
    for (auto& in : inputs)
        in = nullptr;
}

bool MixerTarvexFilter::processWave (int voicePosition, int releasePosition, juce::AudioBuffer<float>& buffer,
                                     float pitch, float level) noexcept
{
    const int total = buffer.getNumSamples();
    const int channels = juce::jmin (scratchChannels, buffer.getNumChannels());

    // A block of 5000 samples is mixed as 2048, 2048 and 904; each piece is given the voice
    // position of its own first sample.
    for (int start = 0; start < total; start += maxBlockSamples)
    {
        const int n = juce::jmin (maxBlockSamples, total - start);
        float* pointers[scratchChannels] {};
        for (int c = 0; c < channels; ++c)
            pointers[c] = buffer.getWritePointer (c, start);

        juce::AudioBuffer<float> piece (pointers, channels, n); // refers; allocates nothing
        if (! mixPiece (voicePosition + start, releasePosition, piece, pitch, level))
            return false;
    }

    return true;
}

bool MixerTarvexFilter::mixPiece (int voicePosition, int releasePosition, juce::AudioBuffer<float>& piece, float pitch,
                                  float level) noexcept
{
    const int n = piece.getNumSamples();
    const int channels = piece.getNumChannels();

    // The last argument keeps the storage already allocated, so sizes up to maxBlockSamples need
    // no allocation here. Old contents are not cleared, which is why both buffers are filled in
    // full before use.
    signalIn.setSize (scratchChannels, n, false, false, true);
    branch.setSize (scratchChannels, n, false, false, true);

    for (int c = 0; c < channels; ++c)
        signalIn.copyFrom (c, 0, piece, c, 0, n);
    // With a one-channel piece the second scratch channel would otherwise still hold samples of an
    // earlier piece.
    for (int c = channels; c < scratchChannels; ++c)
        signalIn.clear (c, 0, n);

    // The input is saved by now, so the piece can be cleared; with no inputs set the mixer outputs
    // silence.
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::clear (piece.getWritePointer (c), n);
    bool outputClear = true;

    for (int i = 0; i < maxInputs && inputs[i] != nullptr; ++i)
    {
        // Inputs write over the buffer they are given, so each needs a new copy of the signal.
        for (int c = 0; c < scratchChannels; ++c)
            branch.copyFrom (c, 0, signalIn, c, 0, n);

        // The view shows an input as many channels as the piece has, not the two of the scratch
        // buffer.
        juce::AudioBuffer<float> view (branch.getArrayOfWritePointers(), channels, n);
        if (! inputs[i]->processWave (voicePosition, releasePosition, view, pitch, level))
            return false;

        for (int c = 0; c < channels; ++c)
        {
            if (outputClear)
                piece.copyFrom (c, 0, branch, c, 0, n);
            else
                piece.addFrom (c, 0, branch, c, 0, n);
        }
        outputClear = false;
    }

    position += n;
    return true;
}

bool MixerTarvexFilter::processSpectrum (int voicePosition, int releasePosition, TarvexSpectrum& spectrum, float pitch,
                                         float level) noexcept
{
    // At most the first two inputs run here, one after the other on the same spectrum, so the
    // second sees what the first left. passIndex tells them which pass it is.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (inputs[pass] == nullptr)
            break;

        spectrum.passIndex = pass;
        if (! inputs[pass]->processSpectrum (voicePosition, releasePosition, spectrum, pitch, level))
            return false;
    }

    position += spectrum.length;
    return true;
}
