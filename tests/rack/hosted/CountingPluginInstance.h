#pragma once

// A hosted plug-in instance passed through: every call goes to the instance it wraps, with the
// same buses, and its process counts the heap allocations the wrapped instance makes on the
// calling thread. A plug-in's own code may allocate while it processes (the test plug-ins' JUCE
// client wrappers do); what a test of the hosting module subtracts is exactly that.

#include "support/AllocationGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace fixtures
{
class CountingPluginInstance : public juce::AudioPluginInstance
{
public:
    explicit CountingPluginInstance (std::unique_ptr<juce::AudioPluginInstance> wrapped)
        : juce::AudioPluginInstance (busesOf (*wrapped)),
          inner (std::move (wrapped))
    {
    }

    const juce::String getName() const override { return inner->getName(); }
    void fillInPluginDescription (juce::PluginDescription& description) const override
    {
        inner->fillInPluginDescription (description);
    }

    void prepareToPlay (double rate, int block) override
    {
        inner->setRateAndBufferSizeDetails (rate, block);
        inner->prepareToPlay (rate, block);
    }

    void releaseResources() override { inner->releaseResources(); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        AllocationGuard guard;
        inner->processBlock (buffer, midi);
        innerAllocations += guard.allocations();
    }

    double getTailLengthSeconds() const override { return inner->getTailLengthSeconds(); }
    bool acceptsMidi() const override { return inner->acceptsMidi(); }
    bool producesMidi() const override { return inner->producesMidi(); }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return inner->getNumPrograms(); }
    int getCurrentProgram() override { return inner->getCurrentProgram(); }
    void setCurrentProgram (int index) override { inner->setCurrentProgram (index); }
    const juce::String getProgramName (int index) override { return inner->getProgramName (index); }
    void changeProgramName (int index, const juce::String& name) override { inner->changeProgramName (index, name); }

    void getStateInformation (juce::MemoryBlock& data) override { inner->getStateInformation (data); }
    void setStateInformation (const void* data, int size) override { inner->setStateInformation (data, size); }

    /** Allocations the wrapped instance made inside processBlock since the last reset. */
    long innerAllocations = 0;

private:
    static BusesProperties busesOf (juce::AudioPluginInstance& instance)
    {
        instance.enableAllBuses();
        BusesProperties buses;

        for (int i = 0; i < instance.getBusCount (true); ++i)
            buses =
                buses.withInput (instance.getBus (true, i)->getName(), instance.getBus (true, i)->getCurrentLayout());

        for (int i = 0; i < instance.getBusCount (false); ++i)
            buses = buses.withOutput (instance.getBus (false, i)->getName(),
                                      instance.getBus (false, i)->getCurrentLayout());

        return buses;
    }

    std::unique_ptr<juce::AudioPluginInstance> inner;
};
} // namespace fixtures
