#pragma once

// Rack modules for the tests of the module base, the slot holder and its editor window.

#include "model/VSTHostProcessor.h"

#include <array>
#include <atomic>
#include <vector>

namespace fixtures
{
/** A module with chosen channel counts that records what it was given and marks what it writes:
    sample i of channel c becomes its input + `mark` × (c + 1). Counts its prepare() calls and,
    when given a counter, its live instances. */
class MarkingModule : public VSTHostProcessor
{
public:
    MarkingModule (int inputs, int outputs, float markValue = 10.0f, std::atomic<int>* liveCounter = nullptr)
        : numInputs (inputs),
          numOutputs (outputs),
          mark (markValue),
          live (liveCounter)
    {
        if (live != nullptr)
            ++*live;
    }

    ~MarkingModule() override
    {
        if (live != nullptr)
            --*live;
    }

    juce::String getName() override { return "Marking Module"; }
    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return "only"; }
    void setCurrentProgram (int) override {}
    int getNumParameters() override { return (int) parameters.size(); }
    juce::String getParameterName (int i) override { return names[(size_t) i]; }
    double getParameter (int i) override { return parameters[(size_t) i]; }
    void setParameter (int i, double v) override { parameters[(size_t) i] = v; }
    void getState (juce::MemoryBlock&) override {}
    void setState (const void*, int) override {}
    int getNumInputChannels() override { return numInputs; }
    int getNumOutputChannels() override { return numOutputs; }
    void fillPluginDescription (juce::PluginDescription& d) override { d.name = getName(); }

    void prepare (int sampleRate, int blockSize) override
    {
        VSTHostProcessor::prepare (sampleRate, blockSize);
        ++prepareCalls;
        preparedRate = sampleRate;
        preparedBlockSize = blockSize;
    }

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame*) override
    {
        ++blocks;
        channelsSeen = buffer.getNumChannels();
        for (int c = 0; c < buffer.getNumChannels() && c < (int) firstSamplesSeen.size(); ++c)
            firstSamplesSeen[(size_t) c] = buffer.getNumSamples() > 0 ? buffer.getSample (c, 0) : 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] += mark * (float) (c + 1);
        }
    }

    const int numInputs, numOutputs;
    const float mark;
    std::atomic<int>* live;
    std::vector<double> parameters;
    std::vector<juce::String> names;
    int prepareCalls = 0, preparedRate = 0, preparedBlockSize = 0, blocks = 0, channelsSeen = -1;
    std::array<float, 8> firstSamplesSeen {}; // sample 0 of each channel as process() found it
};

/** A stereo module that replaces its block with a constant. */
class ConstantModule : public MarkingModule
{
public:
    explicit ConstantModule (float valueToWrite, std::atomic<int>* liveCounter = nullptr)
        : MarkingModule (2, 2, 0.0f, liveCounter),
          value (valueToWrite)
    {
    }

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame*) override
    {
        ++blocks;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, buffer.getNumSamples());
    }

    const float value;
};
} // namespace fixtures
