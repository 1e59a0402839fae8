#pragma once

// Plays a recording through a plug-in instance the way a host does: it prepares the processor at
// the host's rate and block size and then hands the recording over in blocks of the host's size
// (the last one shorter), each read from the file as it is played and given an empty MIDI buffer,
// and keeps every MIDI message the plug-in sends with its sample position counted from the
// recording's first sample; the plug-in's audio goes block by block to whoever wants it. Its
// transport position is the block's first sample, and rewind() moves it back to the start. Between the two the
// plug-in's start-up is completed (PluginSession::finishStartup), so that the recogniser hears the
// recording from its first sample whichever way the plug-in was reached.
//
// Message thread: processing runs on the calling thread, and JUCE's message loop is pumped
// between blocks.

#include "InputRecording.h"
#include "RecordedMidi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class OfflineHost
{
public:
    /** Takes the plug-in's output, one block of two channels at a time; false stops the play. */
    using OutputSink = std::function<bool (const juce::AudioBuffer<float>& block, int numSamples)>;

    OfflineHost (juce::AudioProcessor& processor, double sampleRate, int blockSize);
    ~OfflineHost();

    /** Gives the processor the host's rate and block size and prepares it; fails when it has
        no audio input or output. */
    juce::Result prepare();

    /** Plays the recording from where it stands to its end in host blocks; the plug-in's output
        goes to output when one is given. Fails when the recording cannot be read to its end or
        the output refuses a block. */
    juce::Result play (InputRecording& recording, const OutputSink& output = {});

    /** The samples played so far: where the recording ended. */
    juce::int64 getSamplesPlayed() const noexcept { return samplesPlayed; }

    /** Moves the transport back to the start, as a user does after playing: one silent block at
        position 0. */
    void rewind();

    /** The MIDI the plug-in sent while the recording played; times in samples from the
        recording's start (the start of the block the message came in, plus its offset). */
    const RecordedMidi& getMidi() const noexcept { return midi; }

    /** Moves the MIDI out of the host (which then holds none). */
    RecordedMidi takeMidi() noexcept { return std::move (midi); }

    /** Delivers the messages waiting in JUCE's message loop (timers, async updates). */
    static void pumpMessages();

private:
    /** The host's transport: the position of the block being processed, in samples. */
    class PlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSamples (position);
            info.setIsPlaying (true);
            return info;
        }

        juce::int64 position = 0;
    };

    void processBlockAt (juce::int64 position);

    juce::AudioProcessor& processor;
    PlayHead playHead;
    const double sampleRate;
    const int blockSize;
    bool prepared = false;

    juce::AudioBuffer<float> buffer, inputBlock, outputBlock;
    juce::MidiBuffer blockMidi;
    juce::int64 samplesPlayed = 0;
    RecordedMidi midi;
};
