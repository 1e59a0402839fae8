#include "effects/convolution/ConvolverProcessor.h"
#include "effects/convolution/FloatBuffer.h"
#include "model/SilentSamples.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

struct ConvolverProcessor::Preparation : public juce::ReferenceCountedObject
{
    std::vector<std::unique_ptr<Convolver>> convolvers; // [0] left output, [1] right output
    int blockSize = 1;
    int inputs = 0, outputs = 0;
    int responseChannels = 0;
    float outputGain = 1.0f;

    juce::AudioBuffer<float> scratch;   // 2 x blockSize: the wet output being built
    std::vector<float> convolverOutput; // blockSize
    std::vector<float> monoSum;         // blockSize: the mono sum, or the channels' difference
};

namespace
{
double energyOf (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float x : samples)
        sum += (double) x * (double) x;
    return sum;
}
} // namespace

ConvolverProcessor::ConvolverProcessor (const juce::AudioBuffer<float>* responseToUse, int responseSampleRate)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo())
                                .withOutput ("Output", juce::AudioChannelSet::stereo())),
      response (responseToUse),
      responseRate (responseSampleRate)
{
}

ConvolverProcessor::~ConvolverProcessor() = default;

//==============================================================================
void ConvolverProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    juce::ReferenceCountedObjectPtr<Preparation> prepared;

    try
    {
        prepared = buildPreparation (sampleRate, std::max (1, maximumBlockSize));
    }
    catch (const std::bad_alloc&)
    {
        // A response too large for the memory left: silence rather than a half-built chain.
        prepared = nullptr;
        responseChannels = 0;
    }

    current.set (prepared);
}

void ConvolverProcessor::releaseResources()
{
    current.clear();
}

int ConvolverProcessor::getNumConvolvers() const
{
    const auto prepared = current.get();
    return prepared != nullptr ? (int) prepared->convolvers.size() : 0;
}

int ConvolverProcessor::getMissedTailPeriods() const
{
    const auto prepared = current.get();
    int missed = 0;

    if (prepared != nullptr)
        for (const auto& convolver : prepared->convolvers)
            missed += convolver->getMissedTailPeriods();

    return missed;
}

juce::ReferenceCountedObjectPtr<ConvolverProcessor::Preparation>
ConvolverProcessor::buildPreparation (double sampleRate, int blockSize)
{
    headSize = (int) Convolve::nextPowerOfTwo (std::max ((size_t) blockSize, Convolve::minimumBlockSize));
    tailSize = tailBlockSize;
    headPartition = std::min (headSize, maxHeadPartition);

    juce::ReferenceCountedObjectPtr<Preparation> prepared (new Preparation());
    prepared->blockSize = blockSize;
    prepared->inputs = getTotalNumInputChannels();
    prepared->outputs = getTotalNumOutputChannels();
    prepared->scratch.setSize (2, blockSize);
    prepared->convolverOutput.assign ((size_t) blockSize, 0.0f);
    prepared->monoSum.assign ((size_t) blockSize, 0.0f);

    auto finish = [&] {
        prepared->responseChannels = responseChannels;
        prepared->outputGain = outputGain;
        return prepared;
    };

    if (! (sampleRate >= minHostRate) || ! std::isfinite (sampleRate))
        return finish(); // no convolvers: silence

    if (responseRate < minResponseRate)
    {
        responseChannels = 0;
        return finish();
    }

    responseChannels = 2;
    FloatBuffer::Ptr channels[2];

    for (int c = 0; c < 2; ++c)
    {
        channels[c] = floatBufferFromChannel (response, c);

        if (channels[c] == nullptr)
        {
            channels[c] = floatBufferFromChannel (response, 0);
            responseChannels = 1;
        }

        if (channels[c] == nullptr)
        {
            responseChannels = 0;
            return finish();
        }
    }

    // The energy is measured at the response's own rate: resampled to a higher host rate the same
    // response holds more samples, and a gain taken from those would make the cabinet quieter the
    // higher the host rate. The level that the rate ratio restores below is then the same at every
    // rate.
    const double energies[2] = { energyOf (channels[0]->samples), energyOf (channels[1]->samples) };

    if (! std::isfinite (energies[0]) || ! std::isfinite (energies[1]))
    {
        responseChannels = 0;
        return finish();
    }

    for (auto& channel : channels)
    {
        channel = resampleFloatBuffer (channel, (double) responseRate, sampleRate);

        if (channel == nullptr)
        {
            responseChannels = 0;
            return finish();
        }
    }

    const auto length = std::max (channels[0]->samples.size(), channels[1]->samples.size());
    for (auto& channel : channels)
        channel->samples.resize (length, 0.0f);

    const double gain = std::min ({ 1.0, 1.0 / std::sqrt (energies[0]), 1.0 / std::sqrt (energies[1]) });
    outputGain = (float) ((double) responseRate / sampleRate * gain);

    // No head block longer than the response needs: the transforms of a longer one would only
    // add zeros.
    std::size_t responseLength = 0;
    for (const auto& channel : channels)
        responseLength = std::max (responseLength, Convolve::trimmedLength (channel->samples.data(), length));

    headPartition = (int) std::min ((std::size_t) headPartition,
                                    Convolve::nextPowerOfTwo (std::max (responseLength, Convolve::minimumBlockSize)));

    // Offline, the convolvers wait far longer (Convolver::offlineWaitLimitMs), as the mode says at
    // each tail period.
    const double blockMs = 1000.0 * blockSize / sampleRate;
    const int waitLimit = (int) (blockMs * liveTailWaitShare);

    for (auto& channel : channels)
    {
        auto convolver = std::make_unique<Convolver>();
        convolver->setTailWaitLimit (waitLimit);
        convolver->setOfflineMode (&offline);

        if (! channel->samples.empty()
            && ! convolver->init ((size_t) headPartition, (size_t) tailSize, channel->samples.data(),
                                  channel->samples.size()))
            break;

        prepared->convolvers.push_back (std::move (convolver));
    }

    return finish();
}

void ConvolverProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    offline.store (isNonRealtime);
}

int ConvolverProcessor::getTailWaitLimit() const
{
    const auto prepared = current.get();
    return prepared != nullptr && ! prepared->convolvers.empty() ? prepared->convolvers.front()->getEffectiveWaitLimit()
                                                                 : 0;
}

//==============================================================================
void ConvolverProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto prepared = current.get();
    const int numSamples = buffer.getNumSamples();

    if (prepared == nullptr)
    {
        buffer.clear();
        return;
    }

    for (int start = 0; start < numSamples; start += prepared->blockSize)
        processPiece (*prepared, buffer, start, std::min (prepared->blockSize, numSamples - start));
}

template <typename Convolves>
bool ConvolverProcessor::restThroughSilence (Preparation& prepared, const float* left, const float* right, int length,
                                             bool markedSilent, Convolves&& convolves) noexcept
{
    // Silence into convolvers that all rest: every output is silence, and the convolvers only
    // move on, as their process() would.
    for (int channel = 0; channel < (int) prepared.convolvers.size(); ++channel)
        if (convolves (channel) && ! prepared.convolvers[(size_t) channel]->isResting())
            return false;

    if (! markedSilent
        && (! SilentSamples::allZero (left, (size_t) length)
            || (right != left && ! SilentSamples::allZero (right, (size_t) length))))
        return false;

    for (int channel = 0; channel < (int) prepared.convolvers.size(); ++channel)
        if (convolves (channel))
            prepared.convolvers[(size_t) channel]->restThrough ((size_t) length);

    return true;
}

void ConvolverProcessor::processPiece (Preparation& prepared, juce::AudioBuffer<float>& buffer, int start,
                                       int length) noexcept
{
    const int ins = prepared.inputs;
    const int outs = prepared.outputs;
    const int bufferChannels = buffer.getNumChannels();
    const float* left = nullptr;
    const float* right = nullptr;

    if (bufferChannels >= 1 && (ins == 1 || bufferChannels == 1))
        left = right = buffer.getReadPointer (0, start);
    else if (bufferChannels >= 2 && ins == 2)
        left = buffer.getReadPointer (0, start), right = buffer.getReadPointer (1, start);

    const auto convolves = [&] (int channel) {
        return channel < (int) prepared.convolvers.size() && outs >= channel + 1 && ins >= channel + 1;
    };

    if (left != nullptr && restThroughSilence (prepared, left, right, length, buffer.hasBeenCleared(), convolves))
    {
        for (int channel = 0; channel < std::min (outs, bufferChannels); ++channel)
            buffer.clear (channel, start, length);
        return;
    }

    auto& scratch = prepared.scratch;
    scratch.clear (0, length);

    auto convolve = [&] (int channel, const float* input) {
        if (input == nullptr || ! convolves (channel))
            return;

        float* output = prepared.convolverOutput.data();
        prepared.convolvers[(size_t) channel]->process (input, output, (size_t) length);

        if (prepared.outputGain != 0.0f)
            scratch.addFrom (channel, 0, output, length, prepared.outputGain);
    };

    if (prepared.responseChannels == 2 && left != nullptr)
    {
        float* mono = prepared.monoSum.data();
        for (int i = 0; i < length; ++i)
            mono[i] = 0.5f * (left[i] + right[i]);

        convolve (0, mono);
        convolve (1, mono);
    }
    else if (prepared.responseChannels == 1 && left != nullptr)
    {
        // Right = left + (right - left): the second convolver hears only the difference of the
        // two channels, so a mono input leaves it silent (and, after a response's length, idle)
        // while each output still follows its own input exactly.
        convolve (0, left);
        scratch.copyFrom (1, 0, scratch, 0, 0, length);

        float* difference = prepared.monoSum.data();
        for (int i = 0; i < length; ++i)
            difference[i] = right[i] - left[i];

        convolve (1, difference);
    }

    if (outs >= 1 && bufferChannels >= 1)
        buffer.copyFrom (0, start, scratch, 0, 0, length);

    if (outs >= 2 && bufferChannels >= 2)
        buffer.copyFrom (1, start, scratch, 1, 0, length);

    for (int channel = std::max (ins, 2); channel < std::min (outs, bufferChannels); ++channel)
        buffer.clear (channel, start, length);
}
