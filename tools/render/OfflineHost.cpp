/*
 * Runs an audio processor through a recording faster or slower than real time. Preparation comes
 * first, since it sizes the work buffer. Each round of the play loop then reads a block, copies it
 * into that buffer, has the processor work on it in place, collects the MIDI and hands the audio
 * to the sink. One running sample count supplies the transport position and the MIDI times; it
 * carries on from one play to the next.
 */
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

    // The play head is a member of this object and the processor outlives it, so the pointer has
    // to be withdrawn here.
    processor.setPlayHead (nullptr);
}

juce::Result OfflineHost::prepare()
{
    if (processor.getTotalNumInputChannels() < 1 || processor.getTotalNumOutputChannels() < 1)
        return juce::Result::fail ("the plug-in has no audio input or no audio output");

    // An offline render, as a host's bounce: the plug-in waits for its background work.
    processor.setNonRealtime (true);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    prepared = true;

    // Input and output share one buffer, which needs the larger count: 1 in and 2 out give 2
    // channels, 4 in and 2 out give 4.
    const int channels =
        juce::jmax (hostChannels, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    buffer.setSize (channels, blockSize);
    blockMidi.ensureSize (8192);
    return juce::Result::ok();
}

void OfflineHost::pumpMessages()
{
    // The bound stops messages that keep posting others from holding the caller here; what remains
    // waits for the next call.
    for (int i = 0; i < maxMessagesPerPump; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

juce::Result OfflineHost::play (InputRecording& recording, const OutputSink& output)
{
    const int outputs = juce::jmin (hostChannels, processor.getTotalNumOutputChannels(), buffer.getNumChannels());
    const int inputs =
        juce::jmin (processor.getTotalNumInputChannels(), InputRecording::hostChannels, buffer.getNumChannels());

    inputBlock.setSize (InputRecording::hostChannels, blockSize);
    outputBlock.setSize (hostChannels, blockSize);

    for (;;)
    {
        const int numSamples = recording.read (inputBlock, blockSize);

        if (numSamples <= 0)
            break;

        // Shrinks to a short last block without reallocating; the clearing silences channels that
        // the recording does not fill.
        buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
        buffer.clear();

        for (int channel = 0; channel < inputs; ++channel)
            buffer.copyFrom (channel, 0, inputBlock, channel, 0, numSamples);

        processBlockAt (samplesPlayed);

        // A message's own time is its offset in the block.
        midi.addBlock (blockMidi, samplesPlayed);

        samplesPlayed += numSamples;

        if (output)
        {
            outputBlock.setSize (hostChannels, numSamples, false, false, true);
            outputBlock.clear();

            for (int channel = 0; channel < outputs; ++channel)
                outputBlock.copyFrom (channel, 0, buffer, channel, 0, numSamples);

            if (! output (outputBlock, numSamples))
                return juce::Result::fail ("the plug-in's audio output could not be written");
        }

        pumpMessages();
    }

    // The loop ends alike at the recording's end and on a failed read; only this tells them apart.
    if (recording.hasFailed())
        return juce::Result::fail ("the recording could not be read to its end (read up to "
                                   + juce::String ((double) samplesPlayed / sampleRate, 2) + " s)");

    return juce::Result::ok();
}

void OfflineHost::processBlockAt (juce::int64 position)
{
    playHead.position = position;
    blockMidi.clear();
    processor.processBlock (buffer, blockMidi);
}

void OfflineHost::rewind()
{
    // A short last block may have left the buffer small. MIDI sent during this block is not kept,
    // and the sample count stays.
    buffer.setSize (buffer.getNumChannels(), blockSize, false, false, true);
    buffer.clear();
    processBlockAt (0);
    pumpMessages();
}
