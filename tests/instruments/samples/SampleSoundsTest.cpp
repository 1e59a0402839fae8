// Sampled sounds and banks: which notes and channels a sound answers, which sound a bank gives,
// how mono sounds store and clamp their 16-bit samples, how stereo sounds read, scale and write,
// and the breakpoint envelope's held and looping levels.

#include "instruments/samples/MonoSound.h"
#include "instruments/samples/SampleBank.h"
#include "instruments/samples/StereoSound.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
// Round-trips audio through a WAV held in memory, so a test can hand a sound a real reader without
// touching the disk. At 32 bits JUCE stores WAV samples as floats, so values beyond 1, infinities
// and NaN reach the reader as they were set.
struct WavImage
{
    explicit WavImage (const juce::AudioBuffer<float>& audio)
    {
        {
            // The inner scope destroys the writer before the block is read. The WAV header gets
            // its final length, and the stream its last flush, when the writer goes; a reader
            // opened earlier could see an unfinished image.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                new juce::MemoryOutputStream (data, false), 44100.0, (unsigned) audio.getNumChannels(), 32, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        juce::WavAudioFormat wav;
        // The stream reads from data without copying it, so data must stay alive and unchanged as
        // long as the reader is used.
        reader.reset (wav.createReaderFor (new juce::MemoryInputStream (data, false), true));
    }

    // Declared before reader so that it is destroyed after it.
    juce::MemoryBlock data;
    std::unique_ptr<juce::AudioFormatReader> reader;
};

// Despite its name, only frame 0 takes the given values, one for each channel in order; later
// frames are silent. Surplus values are ignored, and channels without a value stay at zero.
juce::AudioBuffer<float> constant (int channels, int frames, std::initializer_list<float> firstValues)
{
    juce::AudioBuffer<float> audio (channels, frames);
    // A new AudioBuffer holds undefined samples until it is cleared.
    audio.clear();
    int c = 0;
    for (const auto v : firstValues)
        if (c < channels)
            audio.setSample (c++, 0, v);
    return audio;
}

/** Records the block lengths a sound hands to a writer. */
class CountingWriter : public juce::AudioFormatWriter
{
public:
    CountingWriter()
        : AudioFormatWriter (nullptr, "counting", 44100.0, 2, 32)
    {
        // With this flag JUCE's float-writing helpers pass a block straight to write(). Otherwise
        // they would convert it to integers in smaller chunks, and the recorded lengths would be
        // JUCE's, not the sound's.
        usesFloatingPointData = true;
    }

    bool write (const int**, int numSamples) override
    {
        // The samples are not looked at; returning true below reports success, so the caller goes
        // on to its next block.
        blocks.push_back (numSamples);
        return true;
    }

    std::vector<int> blocks;
};
} // namespace

TEST (SamplerSound, AnswersTheNotesOfItsKeyAndVelocityRanges)
{
    struct Case
    {
        int lowVelocity, highVelocity, key, velocity;
        bool answers;
    };
    // Both ends of a range belong to it: velocity 100 passes an upper bound of 100 and 101 does
    // not, and keys 48 and 72 are the last ones inside.
    const Case cases[] = {
        { 0, 0, 60, 1, true },                                // highVelocity 0: every velocity
        { 0, 0, 60, 127, true },                              //
        { 10, 127, 60, 10, true },                            // 127: no upper bound
        { 10, 127, 60, 200, true },                           //
        { 10, 127, 60, 9, false },                            //
        { 10, 100, 60, 100, true },                           //
        { 10, 100, 60, 101, false }, { 0, 0, 47, 64, false }, // one below lowKey
        { 0, 0, 73, 64, false },                              // one above highKey
        { 0, 0, 48, 64, true },                               //
    };

    for (const auto& c : cases)
    {
        MonoSound sound;
        sound.lowKey = 48;
        sound.highKey = 72;
        sound.lowVelocity = c.lowVelocity;
        sound.highVelocity = c.highVelocity;
        EXPECT_EQ (sound.appliesToNote (c.key, c.velocity), c.answers)
            << "velocities " << c.lowVelocity << ".." << c.highVelocity << ", key " << c.key << " velocity "
            << c.velocity;
    }
}

TEST (SamplerSound, OnChannelZeroAnswersEveryChannel)
{
    // One sound keeps its default channel, which has to mean every channel; the other is tied to
    // channel 3 and must refuse the other fifteen.
    MonoSound any, third;
    third.channel = 3;

    for (int channel = 1; channel <= 16; ++channel)
    {
        EXPECT_TRUE (any.appliesToChannel (channel));
        EXPECT_EQ (third.appliesToChannel (channel), channel == 3);
    }
}

TEST (SampleBank, TheLaterOfTwoOverlappingSoundsIsChosen)
{
    SampleBank::Ptr bank (new SampleBank());
    MonoSound::Ptr low (new MonoSound()), wide (new MonoSound());
    low->lowKey = 40;
    low->highKey = 60;
    wide->lowKey = 50;
    wide->highKey = 70;
    // The order of this list decides between overlapping sounds. Keys 50 to 60 belong to both, so
    // 55 goes to the later one, while 45 lies only in the first range and 71 in neither.
    bank->sounds = { low, wide };

    EXPECT_EQ (bank->findSound (45, 100), low.get());
    EXPECT_EQ (bank->findSound (55, 100), wide.get());
    EXPECT_EQ (bank->findSound (71, 100), nullptr);
}

TEST (MonoSound, StoresReadValuesScaledBy32700AndClampsInsteadOfWrapping)
{
    juce::AudioBuffer<float> audio (1, 6);
    // Full scale is 32700, so 0.5 becomes 16350 and 1.0 leaves a little headroom. 1.5 gives 49050,
    // which would wrap to -16486 in 16 bits; it has to stop at 32767 instead, and -1.5 at -32768.
    const float values[] = { 0.5f, -0.5f, 0.0f, 1.0f, 1.5f, -1.5f };
    for (int i = 0; i < 6; ++i)
        audio.setSample (0, i, values[i]);

    WavImage image (audio);
    ASSERT_NE (image.reader, nullptr);

    MonoSound sound;
    sound.readSamples (*image.reader, 0, 6);

    ASSERT_EQ (sound.numSamples, 6);
    ASSERT_NE (sound.getInt16Data(), nullptr);
    const int16_t expected[] = { 16350, -16350, 0, 32700, 32767, -32768 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (sound.getInt16Data()[i], expected[i]) << "value " << values[i];
}

TEST (MonoSound, ANegativeStartGivesLeadingZerosAndMissingFramesAreZero)
{
    juce::AudioBuffer<float> audio (1, 3);
    for (int i = 0; i < 3; ++i)
        audio.setSample (0, i, 0.25f);

    WavImage image (audio);
    MonoSound sound;
    // Output index i takes source frame i - 2. Indices 0 and 1 fall before the file, 2 to 4 take
    // its three frames (0.25 × 32700 = 8175), and 5 and 6 lie past its end. The length stays the
    // seven frames asked for.
    sound.readSamples (*image.reader, -2, 7);

    ASSERT_EQ (sound.getNumSamples(), 7);
    const int16_t expected[] = { 0, 0, 8175, 8175, 8175, 0, 0 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (sound.getInt16Data()[i], expected[i]) << i;
}

TEST (MonoSound, PeakIsInSixteenBitUnitsAndGainClamps)
{
    MonoSound sound;
    EXPECT_EQ (sound.getPeak(), 0.0f);

    sound.setSamples ({ 100, -32768, 20000 });
    // The magnitude of -32768 does not fit in 16 bits, so the peak must be worked out in a wider
    // type.
    EXPECT_EQ (sound.getPeak(), 32768.0f);

    sound.applyGain (2.0f);
    EXPECT_EQ (sound.getInt16Data()[0], 200);
    EXPECT_EQ (sound.getInt16Data()[1], -32768);
    EXPECT_EQ (sound.getInt16Data()[2], 32767) << "40000 clamps";

    // Gain rewrites the stored samples: 200 halves back to 100, but a sample that was clamped has
    // lost its former value for good.
    sound.applyGain (0.5f);
    EXPECT_EQ (sound.getInt16Data()[0], 100);
}

TEST (StereoSound, AnAbruptStartGetsAShortFadeIn)
{
    struct Case
    {
        float left, right;
        int fadeIn;
    };
    // The limit lies between 0.01 and 0.02 in magnitude. Either channel and either sign can
    // trigger the fade, and the first frame alone decides here, because the others are silent.
    for (const auto& c : { Case { 0.02f, 0.0f, 100 }, Case { 0.0f, -0.02f, 100 }, Case { 0.01f, -0.01f, 0 } })
    {
        WavImage image (constant (2, 10, { c.left, c.right }));
        StereoSound sound;
        sound.readSamples (*image.reader, 0, 10);
        EXPECT_EQ (sound.getNumChannels(), 2);
        EXPECT_EQ (sound.getNumSamples(), 10);
        EXPECT_EQ (sound.fadeInSamples, c.fadeIn) << c.left << " " << c.right;
        // The fade is only noted as a length; the stored first sample keeps its full value.
        EXPECT_FLOAT_EQ (sound.getChannelData (1)[0], c.right);
        EXPECT_EQ (sound.getChannelData (5), sound.getChannelData (0)) << "beyond the channels: channel 0";
    }
}

TEST (StereoSound, DamagedFramesReadAsSilence)
{
    juce::AudioBuffer<float> audio (2, 3);
    // Negating NaN or infinity leaves it just as unusable, so frames 0 and 1 are damaged in both
    // channels and only frame 2 carries sound.
    const float left[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.5f };
    for (int i = 0; i < 3; ++i)
    {
        audio.setSample (0, i, left[i]);
        audio.setSample (1, i, -left[i]);
    }

    WavImage image (audio);
    StereoSound sound;
    sound.readSamples (*image.reader, 0, 3);

    EXPECT_EQ (sound.getChannelData (0)[0], 0.0f);
    EXPECT_EQ (sound.getChannelData (1)[1], 0.0f);
    EXPECT_EQ (sound.getChannelData (1)[2], -0.5f);
    // An infinity left in either channel would show up here as the peak.
    EXPECT_EQ (sound.getPeak(), 0.5f);
}

TEST (StereoSound, GainOfOneLeavesSamplesAndGainOfZeroClears)
{
    WavImage image (constant (2, 4, { 0.5f, -0.25f }));
    StereoSound sound;
    sound.readSamples (*image.reader, 0, 4);

    sound.applyGain (1.0f);
    // The peak is the larger magnitude of the two channels, here 0.5 on the left against 0.25 on
    // the right.
    EXPECT_FLOAT_EQ (sound.getPeak(), 0.5f);

    sound.applyGain (0.5f);
    EXPECT_FLOAT_EQ (sound.getPeak(), 0.25f);

    sound.applyGain (0.0f);
    EXPECT_EQ (sound.getPeak(), 0.0f);

    // A sound that has read nothing must still accept these calls: its peak is zero, gain has
    // nothing to change and its channel pointer is null.
    StereoSound empty;
    EXPECT_EQ (empty.getPeak(), 0.0f);
    empty.applyGain (0.0f);
    EXPECT_EQ (empty.getChannelData (0), nullptr);
}

TEST (StereoSound, WritesInBlocksOfAtMost12288Frames)
{
    WavImage image (constant (2, 30000, {}));
    StereoSound sound;
    sound.readSamples (*image.reader, 0, 30000);

    CountingWriter writer;
    sound.writeSamples (writer);
    // Two full blocks cover 24576 frames, and the last one carries the remaining 5424 without
    // padding.
    EXPECT_EQ (writer.blocks, (std::vector<int> { 12288, 12288, 5424 }));
}

TEST (BreakpointEnvelope, DefaultRisesFallsAndHoldsItsSustainLevel)
{
    const BreakpointEnvelope envelope;
    ASSERT_EQ (envelope.points.size(), 4u);
    EXPECT_FALSE (envelope.loop);

    // The levels fit straight lines: 0 to 1 in 5 ms, down to 0.5 over the next 10 ms, then to 0.3
    // over one second. At 0.515 s half of that second has passed, which gives 0.4.
    EXPECT_FLOAT_EQ (envelope.heldLevelAt (0.0), 0.0f);
    EXPECT_NEAR (envelope.heldLevelAt (0.0025), 0.5f, 1e-5);
    EXPECT_NEAR (envelope.heldLevelAt (0.01), 0.75f, 1e-4);
    EXPECT_NEAR (envelope.heldLevelAt (0.515), 0.4f, 1e-4);
    EXPECT_FLOAT_EQ (envelope.heldLevelAt (5.0), 0.3f) << "the sustain level, not the release point";
    EXPECT_FLOAT_EQ (envelope.releaseSeconds(), 0.1f);
}

TEST (BreakpointEnvelope, ALoopingEnvelopeRepeatsEveryLoopLength)
{
    auto envelope = BreakpointEnvelope::withoutPoints();
    envelope.loop = true;
    const float levels[] = { 0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f, 0.0f };
    // The first argument is the time since the previous point, not a position: eight steps of
    // 0.125 s add up to the loop length of one second.
    for (const auto level : levels)
        envelope.addPoint (0.125f, level);

    EXPECT_FLOAT_EQ (envelope.loopLength, 1.0f);
    // Adding 3.0 skips three whole loops, so both times must land on the same place in the cycle.
    for (const double t : { 0.0625, 0.3, 0.55, 0.8 })
        EXPECT_NEAR (envelope.heldLevelAt (t + 3.0), envelope.heldLevelAt (t), 1e-4) << t;
    // 0.25 s is where the second point is reached and 0.75 s where the sixth is, the top and
    // bottom of the cycle.
    EXPECT_NEAR (envelope.heldLevelAt (0.25), 1.0f, 1e-5);
    EXPECT_NEAR (envelope.heldLevelAt (0.75), -1.0f, 1e-5);
}
