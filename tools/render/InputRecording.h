#pragma once

// The recording a render plays: a WAV or FLAC file read whole into memory, resampled to the
// host's rate when that differs from the file's (as a host plays a file into a session of another
// rate), and laid out for the plug-in's stereo input: a mono file feeds both channels, a file of
// more than two channels gives its first two.
//
// Message thread (plain file reading; nothing real-time).

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

class InputRecording
{
public:
    static constexpr int hostChannels = 2;

    /** Reads file. hostRate 0 keeps the file's rate. Fails with a message that names the file
        when it is missing, is not a WAV or FLAC file, holds no samples or is too long. */
    juce::Result load (const juce::File& file, double hostRate);

    const juce::AudioBuffer<float>& getSamples() const noexcept { return samples; }
    double getFileRate() const noexcept { return fileRate; }
    double getHostRate() const noexcept { return hostRate; }
    int getFileChannels() const noexcept { return fileChannels; }
    juce::String getFormatName() const { return formatName; }

    /** Seconds of audio at the host rate. */
    double getLengthSeconds() const noexcept;

private:
    void resampleTo (double rate);

    juce::AudioBuffer<float> samples;
    double fileRate = 0.0;
    double hostRate = 0.0;
    int fileChannels = 0;
    juce::String formatName;
};
