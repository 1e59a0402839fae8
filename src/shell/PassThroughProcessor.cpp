#include "shell/PassThroughProcessor.h"

#include "shell/CorvellaPluginAudioProcessorEditor.h"

PassThroughProcessor::PassThroughProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    style.fillPalette();
}

juce::AudioProcessorEditor* PassThroughProcessor::createEditor()
{
    return new CorvellaPluginAudioProcessorEditor (*this, style);
}

const juce::String PassThroughProcessor::getName() const
{
    return PELVANORE_PRODUCT_NAME;
}

void PassThroughProcessor::prepareToPlay (double, int) {}

void PassThroughProcessor::releaseResources() {}

bool PassThroughProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

void PassThroughProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}
