#pragma once

// The recording a render plays: a WAV or FLAC file, read block by block (memory stays that of a
// few blocks, however long the file), resampled to the host's rate when that differs from the
// file's (as a host plays a file into a session of another rate), and laid out for the plug-in's
// stereo input: a mono file feeds both channels, a file of more than two channels gives its first
// two, and a chosen channel feeds both. When the channels played are silent while another channel
// of the file is not, getSilenceWarning() says which channel to choose.
//
// Before a sample is read the header is checked against the file (RecordingLength): a header no
// recording has (a channel count, sample size or rate out of all proportion, as one flipped byte
// gives) is refused; a length that promises more than the file holds (the placeholder a WAV
// written through a pipe carries, or the old length of a file cut short) gives way to what the
// file holds, and a file cut short says so in a warning; a file that holds no samples is refused.
//
// Message thread (plain file reading; nothing real-time).

#include "RecordingLength.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

class InputRecording
{
public:
    static constexpr int hostChannels = 2;

    InputRecording();
    ~InputRecording();

    /** Opens file for reading at hostRate (0 keeps the file's rate). channel (from 1) plays that
        channel of the file into both inputs; 0 plays the first two. Fails with a message that
        names the file when it is missing, is not a WAV or FLAC file, has a header no recording
        has, holds no samples, would play for longer than RecordingLength::maxSeconds or has no
        such channel. */
    juce::Result open (const juce::File& file, double hostRate, int channel = 0);

    /** Writes the next samples at the host's rate into the first hostChannels channels of block,
        from its start: numSamples of them, fewer at the end of the recording; 0 once it is over
        or reading failed (hasFailed()). block has room for numSamples. */
    int read (juce::AudioBuffer<float>& block, int numSamples);

    /** True when the file could not be read to the end open() found. */
    bool hasFailed() const noexcept { return failed; }

    double getFileRate() const noexcept { return fileRate; }
    double getHostRate() const noexcept { return hostRate; }
    int getFileChannels() const noexcept { return fileChannels; }
    juce::String getFormatName() const { return formatName; }

    /** Samples per channel at the host rate that read() gives in all. */
    juce::int64 getLengthInSamples() const noexcept { return hostLength; }

    /** Seconds of audio the file holds (at the host rate). */
    double getLengthSeconds() const noexcept;

    /** Empty, or what the user should know about the file: that it ends before its header says. */
    const juce::String& getWarning() const noexcept { return warning; }

    /** "channels 1 and 2 of <file> are silent, but channel 3 is not: --channel 3 plays it", or
        empty when the channels played carry sound or the whole file is silent. */
    const juce::String& getSilenceWarning() const noexcept { return silenceWarning; }

private:
    void checkSilence (const juce::String& name);

    /** The next file samples, laid out for the host's channels, into destination at startSample. */
    bool readFromFile (juce::AudioBuffer<float>& destination, int startSample, int numSamples);

    /** Reads file samples into the queue until it holds at least `wanted` or the file is over. */
    bool fillQueue (int wanted);
    int readResampled (juce::AudioBuffer<float>& block, int numSamples);

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 fileLength = 0, filePosition = 0; // samples per channel at the file's rate
    juce::int64 hostLength = 0, hostPosition = 0; // the same at the host's rate
    double fileRate = 0.0, hostRate = 0.0;
    int fileChannels = 0;
    int chosenChannel = 0;                  // from 1; 0 plays the first two
    std::vector<float*> chosenDestinations; // the reader's destinations when one channel is chosen
    juce::String formatName, warning, silenceWarning;
    bool failed = false;

    // Resampling: file samples read but not yet used, and one interpolator per channel.
    bool resampling = false;
    double ratio = 1.0; // file samples per host sample
    juce::AudioBuffer<float> queue;
    int queueStart = 0, queued = 0;
    std::array<juce::WindowedSincInterpolator, hostChannels> interpolators;
    juce::AudioBuffer<float> discard;
};
