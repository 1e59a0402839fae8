// libFuzzer target for SFZ banks: the parser, the sample loader and the voices playing what
// they made. An input is an SFZ text, optionally followed by the five bytes 00 'W' 'A' 'V' 00 and
// the bytes of a file that the bank can name as "fuzzed.wav". Beside the bank lie fixed samples
// the seeds name: "sine.wav" (a looped 440 Hz sine), "Sine Space.wav", "Dir/Case.WAV" (a folder
// and a name in other letter case), "cut.wav" (cut short) and the folder "Dir" itself.
//
// Checked on every input: no memory or undefined-behaviour fault; every error of the parser
// carries its line and every loading error names its sample; a sample that loaded holds at most
// two channels, its length plus four silent frames and a loop inside its frames; a synthesiser
// of eight voices playing notes across the keyboard, velocities, the pitch wheel and note-offs
// writes only finite samples.
//
// Build and run with the harness: scripts/fuzz.sh --target sfz-bank [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "fuzz/support/RemovedAtExit.h"
#include "instruments/sfz/SfzSound.h"
#include "instruments/sfz/SfzSynth.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void writeSine (const juce::File& file, int frames, bool loop)
{
    juce::StringPairArray metadata;
    if (loop)
    {
        metadata.set ("NumSampleLoops", "1");
        metadata.set ("Loop0Start", "100");
        metadata.set ("Loop0End", "299");
    }

    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44000.0, 1, 16, metadata, 0));
    stream.release();

    juce::AudioBuffer<float> samples (1, frames);
    for (int i = 0; i < frames; ++i)
        samples.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 100.0));
    writer->writeFromAudioSampleBuffer (samples, 0, frames);
}

/** The folder the banks lie in, with the fixed samples, made once per process. */
const juce::File& bankFolder()
{
    static const juce::File folder = [] {
        const auto shm = juce::File ("/dev/shm");
        const auto parent = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto made = parent.getChildFile ("sfz-bank-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                         + juce::String (juce::Random::getSystemRandom().nextInt()));
        made.createDirectory();
        writeSine (made.getChildFile ("sine.wav"), 400, true);
        writeSine (made.getChildFile ("Sine Space.wav"), 300, false);
        made.getChildFile ("Dir").createDirectory();
        writeSine (made.getChildFile ("Dir/Case.WAV"), 200, true);
        writeSine (made.getChildFile ("cut.wav"), 4000, false);

        juce::MemoryBlock cut;
        made.getChildFile ("cut.wav").loadFileAsData (cut);
        made.getChildFile ("cut.wav").replaceWithData (cut.getData(), cut.getSize() / 3);
        return made;
    }();
    static const fuzzing::RemovedAtExit removal (folder);
    return folder;
}

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    static const bool registered = [] {
        manager.registerBasicFormats();
        return true;
    }();
    juce::ignoreUnused (registered);
    return manager;
}

void checkSound (const sfzero::Sound& sound)
{
    for (const auto& error : sound.getErrors())
        require ((error.startsWith ("Couldn't read ") && error.endsWith ("\"")) || error.endsWith (").")
                 || error.startsWith ("Couldn't load sample \""));

    for (const auto& region : sound.getRegions())
    {
        if (region.sample == nullptr || region.sample->getBuffer() == nullptr)
            continue;

        const auto& sample = *region.sample;
        const auto* buffer = sample.getBuffer();
        require (buffer->getNumChannels() >= 1 && buffer->getNumChannels() <= sfzero::Sample::maxChannels);
        require (buffer->getNumSamples() == sample.getSampleLength() + sfzero::Sample::paddingFrames);
        require (sample.getLoopStart() == sample.getLoopEnd()
                 || (sample.getLoopStart() >= 0 && sample.getLoopStart() < sample.getLoopEnd()
                     && sample.getLoopEnd() < sample.getSampleLength()));
    }
}

void play (sfzero::Sound& sound)
{
    sfzero::Synth synth;
    for (int i = 0; i < 8; ++i)
        synth.addVoice (new sfzero::Voice());
    synth.addSound (&sound);
    synth.setCurrentPlaybackSampleRate (48000.0);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    const juce::MidiMessage events[] = {
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
        juce::MidiMessage::noteOn (1, 0, (juce::uint8) 1),
        juce::MidiMessage::noteOn (1, 127, (juce::uint8) 127),
        juce::MidiMessage::pitchWheel (1, 16383),
        juce::MidiMessage::noteOn (1, 69, (juce::uint8) 64),
        juce::MidiMessage::noteOff (1, 60),
        juce::MidiMessage::pitchWheel (1, 0),
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 30),
        juce::MidiMessage::noteOff (1, 69),
        juce::MidiMessage::noteOff (1, 127),
        juce::MidiMessage::noteOff (1, 60),
        juce::MidiMessage::noteOff (1, 0),
    };

    for (const auto& event : events)
    {
        midi.clear();
        midi.addEvent (event, 3);
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                require (std::isfinite (buffer.getSample (c, i)));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    static const uint8_t marker[] = { 0, 'W', 'A', 'V', 0 };
    const auto& folder = bankFolder();

    std::size_t textSize = size;
    const auto fuzzedWav = folder.getChildFile ("fuzzed.wav");
    fuzzedWav.deleteFile();

    for (std::size_t i = 0; i + sizeof (marker) <= size; ++i)
    {
        if (std::memcmp (data + i, marker, sizeof (marker)) == 0)
        {
            textSize = i;
            fuzzedWav.replaceWithData (data + i + sizeof (marker), size - i - sizeof (marker));
            break;
        }
    }

    juce::ReferenceCountedObjectPtr<sfzero::Sound> sound (new sfzero::Sound (folder.getChildFile ("bank.sfz")));
    sound->parseText (reinterpret_cast<const char*> (data), textSize);
    sound->loadSampleFiles (formats());

    checkSound (*sound);
    play (*sound);
    return 0;
}
