#pragma once

// A processor that passes its stereo input through and leaves MIDI alone. The plug-in factory
// returns it until the full plug-in processor is in place. It owns the instance's style and
// opens the editor window with it.
// All calls follow juce::AudioProcessor's threading rules.

#include "ui/toolkit/UiStyle.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PassThroughProcessor : public juce::AudioProcessor
{
public:
    PassThroughProcessor();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    UiStyle& getStyle() noexcept { return style; }

private:
    UiStyle style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PassThroughProcessor)
};
