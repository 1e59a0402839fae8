#include "OfflineHost.h"

namespace juce
{
// The message loop's single step (juce_events).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int hostChannels = 2;
constexpr int maxMessagesPerPump = 1000;
} // namespace

OfflineHost::OfflineHost (juce::AudioProcessor& processorToPlay, double rate, int block)
    : processor (processorToPlay),
      sampleRate (rate),
      blockSize (block)
{
}

OfflineHost::~OfflineHost()
{
    if (prepared)
        processor.releaseResources();

    processor.setPlayHead (nullptr);
}

juce::Result OfflineHost::prepare()
{
    if (processor.getTotalNumInputChannels() < 1 || processor.getTotalNumOutputChannels() < 1)
        return juce::Result::fail ("the plug-in has no audio input or no audio output");

    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    prepared = true;

    const int channels =
        juce::jmax (hostChannels, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    buffer.setSize (channels, blockSize);
    blockMidi.ensureSize (8192);
    return juce::Result::ok();
}

void OfflineHost::pumpMessages()
{
    for (int i = 0; i < maxMessagesPerPump; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

void OfflineHost::play (const juce::AudioBuffer<float>& recording, juce::AudioBuffer<float>* output)
{
    const int length = recording.getNumSamples();
    const int outputs = juce::jmin (hostChannels, processor.getTotalNumOutputChannels(), buffer.getNumChannels());

    if (output != nullptr)
    {
        output->setSize (hostChannels, length);
        output->clear();
    }
    const int inputs =
        juce::jmin (processor.getTotalNumInputChannels(), recording.getNumChannels(), buffer.getNumChannels());

    for (int position = 0; position < length; position += blockSize)
    {
        const int numSamples = juce::jmin (blockSize, length - position);

        buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
        buffer.clear();

        for (int channel = 0; channel < inputs; ++channel)
            buffer.copyFrom (channel, 0, recording, channel, position, numSamples);

        processBlockAt (position);

        if (output != nullptr)
            for (int channel = 0; channel < outputs; ++channel)
                output->copyFrom (channel, position, buffer, channel, 0, numSamples);

        // A message's own time is its offset in the block.
        for (const auto event : blockMidi)
            midi.addEvent (event.getMessage(), (double) position);

        pumpMessages();
    }

    midi.sort();
}

void OfflineHost::processBlockAt (juce::int64 position)
{
    playHead.position = position;
    blockMidi.clear();
    processor.processBlock (buffer, blockMidi);
}

void OfflineHost::rewind()
{
    buffer.setSize (buffer.getNumChannels(), blockSize, false, false, true);
    buffer.clear();
    processBlockAt (0);
    pumpMessages();
}
