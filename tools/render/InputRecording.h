#pragma once

// The recording a render plays: a WAV or FLAC file read whole into memory, resampled to the
// host's rate when that differs from the file's (as a host plays a file into a session of another
// rate), and laid out for the plug-in's stereo input: a mono file feeds both channels, a file of
// more than two channels gives its first two, and a chosen channel feeds both. When the channels
// played are silent while another channel of the file is not, getSilenceWarning() says which
// channel to choose.
//
// Message thread (plain file reading; nothing real-time).

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

class InputRecording
{
public:
    static constexpr int hostChannels = 2;

    /** Reads file. hostRate 0 keeps the file's rate. channel (from 1) plays that channel of the
        file into both inputs; 0 plays the first two. Fails with a message that names the file
        when it is missing, is not a WAV or FLAC file, holds no samples, is too long or has no
        such channel. */
    juce::Result load (const juce::File& file, double hostRate, int channel = 0);

    /** "channels 1 and 2 of <file> are silent, but channel 3 is not: --channel 3 plays it", or
        empty when the channels played carry sound or the whole file is silent. */
    const juce::String& getSilenceWarning() const noexcept { return silenceWarning; }

    const juce::AudioBuffer<float>& getSamples() const noexcept { return samples; }
    double getFileRate() const noexcept { return fileRate; }
    double getHostRate() const noexcept { return hostRate; }
    int getFileChannels() const noexcept { return fileChannels; }
    juce::String getFormatName() const { return formatName; }

    /** Seconds of audio at the host rate. */
    double getLengthSeconds() const noexcept;

private:
    void resampleTo (double rate);
    void checkSilence (juce::AudioFormatReader& reader, int channel, const juce::String& name);

    juce::AudioBuffer<float> samples;
    double fileRate = 0.0;
    double hostRate = 0.0;
    int fileChannels = 0;
    juce::String formatName;
    juce::String silenceWarning;
};
