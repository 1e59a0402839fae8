#include "model/VSTHostProcessor.h"

namespace
{
/** Copies one channel between buffers, leaving a channel alone when it would be copied onto
    itself (a caller may pass the same buffer as input and output). */
void copyChannel (juce::AudioBuffer<float>& destination, int destinationChannel, const juce::AudioBuffer<float>& source,
                  int sourceChannel, int numSamples)
{
    if (&destination == &source && destinationChannel == sourceChannel)
        return;

    destination.copyFrom (destinationChannel, 0, source, sourceChannel, 0, numSamples);
}
} // namespace

VSTHostProcessor::~VSTHostProcessor() = default;

bool VSTHostProcessor::processWrapper (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                       int /*position*/, int sampleRate, TarvexFrame* frame)
{
    const int numSamples = output.getNumSamples();

    if (input.getNumSamples() != numSamples)
        return false;

    const int numInputs = getNumInputChannels();
    const int numOutputs = getNumOutputChannels();
    const int numNeeded = juce::jmax (numInputs, numOutputs);

    if (! prepared)
    {
        prepare (sampleRate, numSamples);
        prepared = true;
    }

    const int numInputChannels = input.getNumChannels();

    if (output.getNumChannels() >= numNeeded)
    {
        for (int c = 0; c < output.getNumChannels(); ++c)
        {
            if (c < numInputChannels)
                copyChannel (output, c, input, c, numSamples);
            else if (numInputChannels > 0)
                copyChannel (output, c, input, 0, numSamples);
            else
                output.clear (c, 0, numSamples);
        }

        process (output, frame);

        if (numOutputs >= 1)
            for (int c = numOutputs; c < output.getNumChannels(); ++c)
                output.copyFrom (c, 0, output, 0, 0, numSamples);

        return true;
    }

    // Reshaped in the storage it already has: hosts and the player's sub-blocks vary the block
    // length, and only a block longer than any before may allocate on the render thread. (Sized
    // through setSize() from the start: the sizing constructor reserves slightly less than
    // setSize() asks for the same shape, which would make the next reshape reallocate.)
    scratch.setSize (numNeeded, numSamples, false, false, true);
    scratch.setNotClear();
    scratch.clear();

    for (int c = 0; c < juce::jmin (numInputs, numNeeded); ++c)
    {
        if (numInputChannels == 0 || input.hasBeenCleared())
            scratch.clear (c, 0, numSamples);
        else
            scratch.copyFrom (c, 0, input, c < numInputChannels ? c : 0, 0, numSamples);
    }

    process (scratch, frame);

    for (int c = 0; c < output.getNumChannels(); ++c)
        output.copyFrom (c, 0, scratch, c < numOutputs && c < numNeeded ? c : 0, 0, numSamples);

    return true;
}

int VSTHostProcessor::getLatencySamples() const
{
    return 0;
}

bool VSTHostProcessor::readSamples (float*, int)
{
    return false;
}

bool VSTHostProcessor::hasEditor()
{
    return false;
}

std::unique_ptr<juce::Component> VSTHostProcessor::createEditor()
{
    return nullptr;
}

bool VSTHostProcessor::createCustomEditor (int, CustomEditorCommands*)
{
    return false;
}

bool VSTHostProcessor::paintCustomEditor (int, CustomEditorCommands*)
{
    return false;
}

EditorKind VSTHostProcessor::getEditorKind() const
{
    return EditorKind::unassigned;
}

int VSTHostProcessor::getEditorWidth (int)
{
    return defaultEditorWidth;
}

void VSTHostProcessor::releaseRetired()
{
}

juce::String VSTHostProcessor::getLoadError()
{
    return {};
}

void VSTHostProcessor::setRenderingOffline (bool) noexcept
{
}

bool VSTHostProcessor::popLogLine (juce::String&)
{
    return false;
}
