#include "engine/RackAudioChain.h"

#include "engine/TarvexPlayer.h"
#include "instruments/Synth.h"
#include "model/RackSlot.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

RackAudioChain::RackAudioChain (TarvexPlayer& owner, PluginManager* slots, juce::AudioBuffer<float>& input,
                                TarvexFrame& recognition, TarvexFrame& machine)
    : player (owner),
      rackSlots (slots),
      inputCopy (input),
      recognitionFrame (recognition),
      machineFrame (machine)
{
    // Sized through setSize(), which the blocks resize them with: the sizing constructor reserves
    // a few bytes less for the same shape, and the first block of the longest length would then
    // reallocate on the render thread.
    silentInput.setSize (1, TarvexPlayer::monoBufferSamples);
    guitarBuffer.setSize (rackChannels, TarvexPlayer::monoBufferSamples);
    instrumentBuffer.setSize (rackChannels, TarvexPlayer::monoBufferSamples);

    silentInput.clear();
    guitarBuffer.clear();
    instrumentBuffer.clear();
}

void RackAudioChain::copyBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                 int numSamples)
{
    const int numChannels = source.getNumChannels();
    destination.setSize (numChannels, numSamples, false, false, true);

    if (source.hasBeenCleared())
    {
        destination.clear();
        return;
    }

    for (int c = 0; c < numChannels; ++c)
        destination.copyFrom (c, 0, source, c, 0, numSamples);
}

float RackAudioChain::decayedPeak (float level, const std::atomic<float>& peak) noexcept
{
    return juce::jmax (level, peak.load (std::memory_order_relaxed) * TarvexPlayer::meterDecayPerBlock);
}

bool RackAudioChain::guitarChainLoaded() const noexcept
{
    return rackSlots[slotIndex (RackSlot::stompEffect)].hasInstance()
           || rackSlots[slotIndex (RackSlot::amp)].hasInstance()
           || rackSlots[slotIndex (RackSlot::ampEffect)].hasInstance();
}

int RackAudioChain::inputSourceOf (VSTHostProcessor* instrument) noexcept
{
    if (auto* synth = dynamic_cast<Synth*> (instrument))
    {
        const int requested = synth->getInputSource();
        if (requested == Synth::instrumentInput || requested == Synth::instrumentChainInput)
            return requested;
    }

    return Synth::silenceInput;
}

int RackAudioChain::getLatencySamples (int sampleRate) const
{
    const auto reportOf = [this] (std::initializer_list<RackSlot> slots) {
        int samples = 0;

        for (const auto slot : slots)
            if (const auto module = rackSlots[slotIndex (slot)].getInstance())
                samples += std::max (0, module->getLatencySamples());

        return samples;
    };

    const auto instrument = rackSlots[slotIndex (RackSlot::instrument)].getInstance();
    const int inputSource = inputSourceOf (instrument.get());

    const int guitarChain =
        (instrument != nullptr ? syncDelaySamples (sampleRate) : 0)
        + reportOf ({ RackSlot::stompEffect, RackSlot::amp, RackSlot::ampEffect, RackSlot::ampCabinet });
    const int instrumentChain = reportOf ({ RackSlot::instrument, RackSlot::instrumentEffect });

    // The guitar's own sound: the guitar chain's, mixed in, or heard through the instrument
    // chain that it feeds; without it, the instrument's sound is the output.
    int path = 0;

    if (instrument != nullptr && inputSource == Synth::instrumentChainInput)
        path = guitarChain + instrumentChain;
    else if (guitarChainLoaded() && player.masterMix.getTarget() < 1.0f)
        path = guitarChain;
    else if (instrument != nullptr)
        path = instrumentChain;

    return path + reportOf ({ RackSlot::masterEffect, RackSlot::reverbCabinet, RackSlot::reverb });
}

int RackAudioChain::syncDelaySamples (int sampleRate) const noexcept
{
    const float product = (float) sampleRate * player.syncDelayMs.load (std::memory_order_relaxed);
    const double delay = std::floor ((double) product / 1000.0 + 0.5);

    // The delay line holds dryDelaySamples; a delay must leave the newest sample in it.
    if (! (delay > 0.0))
        return 0;
    return delay < (double) dryDelaySamples ? (int) delay : dryDelaySamples - 1;
}

void RackAudioChain::render (juce::AudioBuffer<float>& output, int numSamples, int position, int sampleRate,
                             VSTHostProcessor* instrument, RecordingTarget* recordingTarget)
{
    if (sampleRate < TarvexPlayer::lowestSampleRate || sampleRate > TarvexPlayer::highestSampleRate
        || numSamples > TarvexPlayer::maxBlockSamples || output.getNumChannels() != rackChannels
        || output.getNumSamples() != numSamples)
        return;

    const int inputSource = inputSourceOf (instrument);

    instrumentBuffer.setSize (rackChannels, numSamples, false, false, true);
    guitarBuffer.setSize (rackChannels, numSamples, false, false, true);

    runGuitarChain (output, numSamples, position, sampleRate, instrument != nullptr);

    if (instrument != nullptr)
    {
        runInstrumentChain (output, numSamples, position, sampleRate, inputSource);
    }
    else
    {
        if (! instrumentBuffer.hasBeenCleared())
            instrumentBuffer.clear();
        player.instrumentPeak = decayedPeak (0.0f, player.instrumentPeak);
    }

    if (inputSource != Synth::instrumentChainInput)
    {
        mixChains (output, numSamples);
        copyBuffer (output, instrumentBuffer, numSamples);
    }
    else
    {
        // The guitar chain already feeds the instrument: the instrument chain is the signal.
        copyBuffer (instrumentBuffer, output, numSamples);
    }

    if (rackSlots[slotIndex (RackSlot::masterEffect)].process (instrumentBuffer, output, position, sampleRate,
                                                               &recognitionFrame))
        copyBuffer (output, instrumentBuffer, numSamples);

    if (rackSlots[slotIndex (RackSlot::reverbCabinet)].process (instrumentBuffer, output, position, sampleRate,
                                                                nullptr))
        copyBuffer (output, instrumentBuffer, numSamples);

    rackSlots[slotIndex (RackSlot::reverb)].process (instrumentBuffer, output, position, sampleRate, nullptr);

    // The tool sees the signal before the master gain; what it writes is not heard.
    rackSlots[slotIndex (RackSlot::tool)].process (output, instrumentBuffer, position, sampleRate, &machineFrame);

    player.masterGain.applyTo (output, numSamples);
    player.outputPeak = decayedPeak (output.getMagnitude (0, numSamples), player.outputPeak);

    if (recordingTarget != nullptr)
        feedRecorder (*recordingTarget, output, numSamples);

    samplePosition += numSamples;
}

void RackAudioChain::runGuitarChain (juce::AudioBuffer<float>& output, int numSamples, int position, int sampleRate,
                                     bool instrumentLoaded)
{
    if (inputCopy.getNumChannels() == 0 || ! guitarChainLoaded())
    {
        if (! guitarBuffer.hasBeenCleared())
            guitarBuffer.clear();
        player.guitarPeak = decayedPeak (0.0f, player.guitarPeak);
        return;
    }

    // The dry guitar waits for the instrument's latency while an instrument plays.
    const int readOffset = instrumentLoaded ? dryDelaySamples - syncDelaySamples (sampleRate) : dryDelaySamples;
    const bool silent = inputCopy.hasBeenCleared();
    const auto* dry = inputCopy.getReadPointer (0);
    auto* left = guitarBuffer.getWritePointer (0);
    auto* right = guitarBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        dryDelayWriteIndex = (dryDelayWriteIndex + 1) % dryDelaySamples;
        dryDelayLine[(size_t) dryDelayWriteIndex] = silent ? 0.0f : dry[i];
        const float delayed = dryDelayLine[(size_t) ((dryDelayWriteIndex + readOffset) % dryDelaySamples)];
        left[i] = delayed;
        right[i] = delayed;
    }

    for (const int slot : { slotIndex (RackSlot::stompEffect), slotIndex (RackSlot::amp),
                            slotIndex (RackSlot::ampEffect), slotIndex (RackSlot::ampCabinet) })
    {
        auto* frame = slot == slotIndex (RackSlot::ampCabinet) ? nullptr : &recognitionFrame;

        if (rackSlots[(size_t) slot].process (guitarBuffer, output, position, sampleRate, frame))
            copyBuffer (output, guitarBuffer, numSamples);
    }

    player.ampGain.applyTo (guitarBuffer, numSamples);
    player.guitarPeak = decayedPeak (guitarBuffer.getMagnitude (0, numSamples), player.guitarPeak);
}

void RackAudioChain::runInstrumentChain (juce::AudioBuffer<float>& output, int numSamples, int position, int sampleRate,
                                         int inputSource)
{
    juce::AudioBuffer<float>* instrumentInput = &silentInput;

    if (inputSource == Synth::instrumentChainInput)
    {
        instrumentInput = &guitarBuffer;
    }
    else if (inputSource == Synth::instrumentInput)
    {
        instrumentInput = &inputCopy;
    }
    else if (silentInput.getNumChannels() != 1 || silentInput.getNumSamples() != numSamples)
    {
        silentInput.setSize (1, numSamples, false, true, true);
        silentInput.clear();
    }

    // A slot that renders nothing leaves silence, never the previous block's sound.
    instrumentBuffer.clear();

    if (rackSlots[slotIndex (RackSlot::instrument)].process (*instrumentInput, output, position, sampleRate,
                                                             &machineFrame))
        copyBuffer (output, instrumentBuffer, numSamples);

    if (rackSlots[slotIndex (RackSlot::instrumentEffect)].process (instrumentBuffer, output, position, sampleRate,
                                                                   &machineFrame))
        copyBuffer (output, instrumentBuffer, numSamples);

    player.instrumentGain.applyTo (instrumentBuffer, numSamples);
    player.instrumentPeak = decayedPeak (instrumentBuffer.getMagnitude (0, numSamples), player.instrumentPeak);
}

void RackAudioChain::mixChains (juce::AudioBuffer<float>& output, int numSamples)
{
    if (output.getNumSamples() != numSamples || output.getNumChannels() == 0
        || instrumentBuffer.getNumSamples() != numSamples || guitarBuffer.getNumSamples() != numSamples)
        return;

    SmoothedGain::Walk mix (player.masterMix);

    if (! mix.ramps())
    {
        mixSettled (output, numSamples, mix.next());
        return;
    }

    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        const auto* guitar = guitarBuffer.getReadPointer (c % guitarBuffer.getNumChannels());
        const auto* synth = instrumentBuffer.getReadPointer (c % instrumentBuffer.getNumChannels());
        auto* out = output.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const float share = mix.next();
            out[i] = (1.0f - share) * guitar[i] + share * synth[i];
        }
    }
}

void RackAudioChain::mixSettled (juce::AudioBuffer<float>& output, int numSamples, float share)
{
    // Two chains marked silent mix to silence, which stays marked so for the slots after the mix.
    if (guitarBuffer.hasBeenCleared() && instrumentBuffer.hasBeenCleared() && SmoothedGain::keepsSilence (share)
        && SmoothedGain::keepsSilence (1.0f - share))
    {
        output.clear();
        return;
    }

    // The same products and sums as sample by sample, a few samples per instruction.
    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        auto* out = output.getWritePointer (c);
        juce::FloatVectorOperations::copyWithMultiply (
            out, guitarBuffer.getReadPointer (c % guitarBuffer.getNumChannels()), 1.0f - share, numSamples);
        juce::FloatVectorOperations::addWithMultiply (
            out, instrumentBuffer.getReadPointer (c % instrumentBuffer.getNumChannels()), share, numSamples);
    }
}

void RackAudioChain::feedRecorder (RecordingTarget& target, const juce::AudioBuffer<float>& output, int numSamples)
{
    if (target.handedOver.load (std::memory_order_acquire))
        return;

    const auto& source = target.recordsInput() ? inputCopy : output;
    const int numChannels =
        &source == &inputCopy ? juce::jmin (1, inputCopy.getNumChannels()) : output.getNumChannels();

    if (numChannels == 0)
        return;

    target.writeAudio (source.getArrayOfReadPointers(), numChannels, numSamples, samplePosition,
                       samplePosition + numSamples, machineFrame);
}
