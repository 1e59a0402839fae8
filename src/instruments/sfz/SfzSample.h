#pragma once

// One sample file of an SFZ bank, decoded whole into memory: its frames (at most two channels,
// the left and the right, followed by four silent frames so that interpolation may read one
// frame past the end), its rate, its length and the first loop of its sampler chunk. Each
// distinct file is one Sample however many regions play it.
//
// load() reads the file through the formats of an audio format manager and refuses, with a
// message that names the file and the reason, what it cannot hold safely: a header claiming more
// frames than the file's bytes hold or than maxFrames, a rate outside minRate..maxRate, samples
// that are not finite numbers. A refused sample keeps no buffer and never sounds. Loop points
// from the file are brought inside the sample (a loop that does not fit is dropped).
//
// Threads: loaded on the message thread; read-only afterwards, also on the render thread.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

namespace sfzero
{
class Sample
{
public:
    static constexpr int64_t maxFrames = int64_t (1) << 27; // about 50 minutes at 44.1 kHz
    static constexpr int maxChannels = 2;
    static constexpr int paddingFrames = 4;
    static constexpr double minRate = 1000.0;
    static constexpr double maxRate = 768000.0;

    explicit Sample (const juce::File& sampleFile);
    virtual ~Sample();

    /** Decodes the file, taking at most `maxValues` decoded values (frames times channels).
        Empty on success, else the reason it was refused (the buffer stays null). */
    juce::String load (juce::AudioFormatManager& formats, int64_t maxValues);

    /** Decoded values held (frames times channels, padding included); 0 when not loaded. */
    int64_t getNumValues() const noexcept;

    const juce::File& getFile() const noexcept { return file; }
    const juce::AudioBuffer<float>* getBuffer() const noexcept { return buffer.get(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int64_t getSampleLength() const noexcept { return sampleLength; }
    int64_t getLoopStart() const noexcept { return loopStart; }
    int64_t getLoopEnd() const noexcept { return loopEnd; }

private:
    juce::String loadFrom (juce::AudioFormatReader& reader, int64_t maxValues);

    juce::File file;
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    double sampleRate = 0.0;
    int64_t sampleLength = 0;
    int64_t loopStart = 0; // first frame of the loop
    int64_t loopEnd = 0;   // last frame of the loop; no loop unless loopStart < loopEnd

    JUCE_DECLARE_NON_COPYABLE (Sample)
};
} // namespace sfzero
