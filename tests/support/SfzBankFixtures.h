#pragma once

// Small SFZ banks written by the tests themselves: sine samples as WAV files (with a loop in the
// sampler chunk when asked), SFZ texts beside them, and a sound loaded from such a folder.

#include "instruments/sfz/SfzSound.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace fixtures
{
struct SineWav
{
    double hz = 440.0;
    double rate = 44000.0; // 440 Hz is exactly 100 frames at this rate
    int frames = 4400;
    int loopStart = -1; // no loop unless both are set
    int loopEnd = -1;   // the loop's last frame
    int channels = 1;
    float amplitude = 0.5f;
    int bits = 24;
};

/** Writes the sine (all channels alike) as a WAV file; false when it could not be written. */
inline bool writeSineWav (const juce::File& file, const SineWav& sine)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::StringPairArray metadata;
    if (sine.loopStart >= 0 && sine.loopEnd > sine.loopStart)
    {
        metadata.set ("NumSampleLoops", "1");
        metadata.set ("Loop0Start", juce::String (sine.loopStart));
        metadata.set ("Loop0End", juce::String (sine.loopEnd));
        metadata.set ("Loop0Type", "0");
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sine.rate, (unsigned int) sine.channels, sine.bits, metadata, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> samples (sine.channels, sine.frames);
    for (int i = 0; i < sine.frames; ++i)
    {
        const auto value =
            (float) (sine.amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * sine.hz * i / sine.rate));
        for (int c = 0; c < sine.channels; ++c)
            samples.setSample (c, i, value);
    }

    return writer->writeFromAudioSampleBuffer (samples, 0, sine.frames);
}

/** A sound parsed from this SFZ text, written as `name` in the folder, with its samples loaded. */
inline juce::ReferenceCountedObjectPtr<sfzero::Sound> loadBank (const juce::File& folder, const juce::String& text,
                                                                const juce::String& name = "bank.sfz")
{
    const auto file = folder.getChildFile (name);
    file.replaceWithText (text, false, false, nullptr);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::ReferenceCountedObjectPtr<sfzero::Sound> sound (new sfzero::Sound (file));
    sound->parseDefinition();
    sound->loadSampleFiles (formats);
    return sound;
}
} // namespace fixtures
