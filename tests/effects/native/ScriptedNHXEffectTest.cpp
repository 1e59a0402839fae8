// The voice effect: voices that take a note's harmonics out and add what the module makes of them
// back (so a module that leaves the bands alone passes the signal), voices that ring out over the
// release time after the recognition dropped their note, restarts that keep their voice, the
// module's times and qualities kept sane, harmonics beyond half the rate skipped, a full note list,
// and blocks of any length processed without allocating.

#include "effects/native/ScriptedNHXEffect.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace
{
/** A voice module whose bands are multiplied by `bandGain`, whose "ProcessTransient" is
    `transient` (unbound when empty), and whose "Prepare" writes the given times and quality. */
class VoiceModule : public NativeModule
{
public:
    bool binds (NativeEntry entry) const noexcept override
    {
        return entry == NativeEntry::prepare || entry == NativeEntry::processVoice
               || (entry == NativeEntry::processTransient && transient != nullptr);
    }

    void prepare (char, int, int, int* attack, int* release, double* quality) override
    {
        if (attackToWrite)
            *attack = *attackToWrite;
        if (releaseToWrite)
            *release = *releaseToWrite;
        if (qualityToWrite)
            *quality = *qualityToWrite;
    }

    void processVoice (signed char, signed char stage, double* bands, double*, double*) override
    {
        lastStage = stage;
        if (stage == 1)
            ++firstStages;
        for (int h = 0; h < nativeHarmonics; ++h)
            bands[h] *= bandGain;
    }

    double processTransient (double sample, double envelope) override
    {
        lastEnvelope = envelope;
        return transient (sample);
    }

    double bandGain = 1.0;
    std::function<double (double)> transient;
    std::optional<int> attackToWrite, releaseToWrite;
    std::optional<double> qualityToWrite;
    int lastStage = 0, firstStages = 0;
    double lastEnvelope = 0.0;
};

/** The recognition's side: held notes age by a frame per block. */
struct VoiceFixture
{
    explicit VoiceFixture (std::function<void (VoiceModule&)> setUp = {}, int rate = 48000)
        : sampleRate (rate)
    {
        auto owned = std::make_unique<VoiceModule>();
        module = owned.get();
        if (setUp)
            setUp (*module);
        effect = new ScriptedNHXEffect ("Voice", ScriptedEffect::bassInstrumentMode, {}, std::move (owned));
        effect->loadModuleInfo();
        effect->prepare (rate, 512);
        frame.notes.reserve (64);
        frame.frameDuration = 512.0f * 1000.0f / (float) rate;
    }

    void hold (int pitch, int channel = 1) { frame.notes.push_back (TrackedNote::create (channel, pitch, 80.0f)); }

    void drop (int pitch) { TarvexFrame::removeNote (frame.notes, 0, pitch); }

    /** Runs the signal through the effect in blocks; returns channel 0. */
    std::vector<float> run (const std::vector<float>& input, int block = 512)
    {
        std::vector<float> output (input.size());
        juce::AudioBuffer<float> buffer (2, block);

        for (size_t start = 0; start < input.size(); start += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, input.size() - start);
            buffer.setSize (2, n, false, false, true);
            buffer.copyFrom (0, 0, input.data() + start, n);
            buffer.copyFrom (1, 0, input.data() + start, n);
            {
                AllocationGuard guard;
                effect->process (buffer, &frame);
                allocations += guard.allocations();
            }
            EXPECT_EQ (0,
                       std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1), sizeof (float) * (size_t) n));
            std::copy_n (buffer.getReadPointer (0), n, output.begin() + (long) start);

            for (auto& note : frame.notes)
                note.updateLevel ((float) note.pitch, 80.0f);
        }

        return output;
    }

    int sampleRate;
    long allocations = 0; // made by the effect's blocks
    VoiceModule* module;
    juce::ReferenceCountedObjectPtr<ScriptedNHXEffect> effect;
    TarvexFrame frame;
};

/** A plucked-string stand-in: the note's first eight harmonics with some noise. */
std::vector<float> string (int pitch, double rate, double seconds, int seed = 1)
{
    const double f0 = TrackedNote::pitchToFrequency (pitch);
    juce::Random random (seed);
    std::vector<float> samples ((size_t) (seconds * rate));

    for (size_t i = 0; i < samples.size(); ++i)
    {
        double x = 0.02 * (2.0 * random.nextDouble() - 1.0);
        for (int h = 1; h <= 8 && h * f0 < 0.5 * rate; ++h)
            x += 0.3 / h * std::sin (2.0 * juce::MathConstants<double>::pi * h * f0 * (double) i / rate);
        samples[i] = (float) x;
    }

    return samples;
}

float peak (const std::vector<float>& samples, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < to && i < samples.size(); ++i)
        p = std::max (p, std::abs (samples[i]));
    return p;
}

float maxDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    float d = 0.0f;
    for (size_t i = from; i < a.size(); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}
} // namespace

TEST (ScriptedNHXEffect, AModuleThatLeavesTheBandsAloneReproducesTheInput)
{
    struct Case
    {
        const char* name;
        std::vector<int> pitches;
        int rate;
    };

    const Case cases[] = {
        { "no notes", {}, 48000 },
        { "one bass note", { 28 }, 48000 },
        { "three chained voices", { 28, 40, 47 }, 44100 },
        { "a note whose upper harmonics lie beyond half the rate", { 120 }, 44100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceFixture fixture ({}, c.rate);
        for (int p : c.pitches)
            fixture.hold (p);

        const auto input = string (c.pitches.empty() ? 40 : c.pitches[0], c.rate, 0.5);
        const auto output = fixture.run (input);

        EXPECT_EQ (fixture.effect->getNumVoices(), (int) c.pitches.size());
        EXPECT_LT (maxDifference (input, output), 1e-5f);
    }
}

TEST (ScriptedNHXEffect, TheVoicesCarryTheHarmonicsTheModuleShapes)
{
    // Doubled bands: the harmonics come out twice as loud, while the level is 1.
    VoiceFixture fixture ([] (VoiceModule& m) { m.bandGain = 2.0; });
    fixture.hold (33);

    const auto input = string (33, 48000, 1.0);
    const auto output = fixture.run (input);

    const float in = peak (input, 24000, 48000);
    const float out = peak (output, 24000, 48000);
    EXPECT_GT (out, 1.7f * in);
    EXPECT_LT (out, 2.2f * in);
}

TEST (ScriptedNHXEffect, ADroppedNoteRingsAboutTheReleaseTimeAndIsThenRemoved)
{
    constexpr int releaseMs = 100;
    VoiceFixture fixture ([=] (VoiceModule& m) {
        m.bandGain = 0.0; // only the voice's bands taken out: silence once the level is 1
        m.releaseToWrite = releaseMs;
    });
    fixture.hold (40);

    const auto held = fixture.run (string (40, 48000, 0.5));
    ASSERT_EQ (fixture.effect->getNumVoices(), 1);
    EXPECT_EQ (fixture.module->lastStage, 2);

    fixture.drop (40);
    const int block = 480; // 10 ms
    int removedAfterMs = -1;
    juce::AudioBuffer<float> buffer (2, block);

    for (int ms = 10; ms <= 1000 && removedAfterMs < 0; ms += 10)
    {
        buffer.clear();
        fixture.effect->process (buffer, &fixture.frame);
        if (fixture.effect->getNumVoices() == 0)
            removedAfterMs = ms;
        else
            EXPECT_EQ (fixture.module->lastStage, 3);
    }

    // The level falls by 10001 over the release time and ends below 1e-9: about 2.25 times it.
    EXPECT_GE (removedAfterMs, releaseMs);
    EXPECT_LE (removedAfterMs, 3 * releaseMs);
}

TEST (ScriptedNHXEffect, AReleaseTimeOfZeroOrLessEndsTheVoiceAtOnce)
{
    for (const int releaseMs : { 0, -50, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (releaseMs);
        VoiceFixture fixture ([releaseMs] (VoiceModule& m) {
            m.releaseToWrite = releaseMs;
            m.attackToWrite = -5;
            m.qualityToWrite = std::numeric_limits<double>::quiet_NaN();
        });
        fixture.hold (40);
        const auto output = fixture.run (string (40, 48000, 0.1));

        for (float x : output)
            ASSERT_TRUE (std::isfinite (x));

        fixture.drop (40);
        fixture.run (std::vector<float> (1024, 0.1f));
        EXPECT_EQ (fixture.effect->getNumVoices(), 0);
        EXPECT_EQ (fixture.effect->getVoiceSettings().bandQ, ScriptedNHXEffect::initialBandQ);
    }
}

TEST (ScriptedNHXEffect, ARestartKeepsItsVoiceAndTheModuleHearsTheFirstSample)
{
    VoiceFixture fixture;
    fixture.hold (40);
    fixture.run (string (40, 48000, 0.1));
    ASSERT_EQ (fixture.effect->getNumVoices(), 1);
    EXPECT_EQ (fixture.module->firstStages, 1);
    const auto* voice = fixture.effect->getVoiceNotes()[0].voiceRenderer.get();

    // The recognition reports the same pitch as new (age 1) again.
    fixture.frame.notes[0].frames = 1;
    fixture.run (string (40, 48000, 0.02, 2));

    ASSERT_EQ (fixture.effect->getNumVoices(), 1);
    EXPECT_EQ (fixture.effect->getVoiceNotes()[0].voiceRenderer.get(), voice);
    EXPECT_EQ (fixture.module->firstStages, 2);
}

TEST (ScriptedNHXEffect, AChannelZeroNoteMatchesAVoiceOfAnyChannel)
{
    VoiceFixture fixture;
    fixture.hold (40, 0);
    fixture.run (std::vector<float> (1024, 0.0f));
    ASSERT_EQ (fixture.effect->getNumVoices(), 1);

    // The voice's note is on channel 0; the recognition now reports the pitch on channel 5 (no
    // new note): the voice is not released.
    fixture.frame.notes[0].channel = 5;
    fixture.run (std::vector<float> (48000, 0.0f));
    EXPECT_EQ (fixture.effect->getNumVoices(), 1);
}

TEST (ScriptedNHXEffect, ThirtyThreeNotesGetThirtyTwoVoicesWithoutAllocating)
{
    VoiceFixture fixture;
    for (int p = 0; p < 33; ++p)
        fixture.hold (30 + p);

    juce::AudioBuffer<float> buffer (2, 512);
    const auto input = string (30, 48000, 512.0 / 48000.0);
    buffer.copyFrom (0, 0, input.data(), 512);

    EXPECT_NO_HEAP_TRAFFIC (fixture.effect->process (buffer, &fixture.frame));
    EXPECT_EQ (fixture.effect->getNumVoices(), ScriptedNHXEffect::maxVoices);

    // All dropped, then all back: voices return to the pool and are taken again.
    const auto notes = fixture.frame.notes;
    fixture.frame.notes.clear();
    for (int b = 0; b < 60; ++b)
        EXPECT_NO_HEAP_TRAFFIC (fixture.effect->process (buffer, &fixture.frame));
    EXPECT_EQ (fixture.effect->getNumVoices(), 0);

    fixture.frame.notes = notes;
    for (auto& note : fixture.frame.notes)
        note.frames = 1;
    EXPECT_NO_HEAP_TRAFFIC (fixture.effect->process (buffer, &fixture.frame));
    EXPECT_EQ (fixture.effect->getNumVoices(), ScriptedNHXEffect::maxVoices);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}

TEST (ScriptedNHXEffect, BlocksOfAnyLengthAreProcessed)
{
    for (const int block : { 1, 37, 512, 513, 4096 })
    {
        SCOPED_TRACE (block);
        VoiceFixture fixture ([] (VoiceModule& m) { m.transient = [] (double x) { return 0.5 * x; }; });
        const auto input = string (40, 48000, 0.2);
        const auto output = fixture.run (input, block);
        EXPECT_EQ (fixture.allocations, 0);

        std::vector<float> half (input.size());
        for (size_t i = 0; i < input.size(); ++i)
            half[i] = 0.5f * input[i];
        EXPECT_LT (maxDifference (half, output), 1e-6f);
        EXPECT_GT (fixture.module->lastEnvelope, 0.0);
    }
}

TEST (ScriptedNHXEffect, NumbersThatAreNoNumbersFromTheModuleBecomeSilence)
{
    VoiceFixture fixture ([] (VoiceModule& m) {
        m.bandGain = std::numeric_limits<double>::quiet_NaN();
        m.transient = [] (double) { return std::numeric_limits<double>::infinity(); };
    });
    fixture.hold (40);

    for (float x : fixture.run (string (40, 48000, 0.2)))
        ASSERT_EQ (x, 0.0f);
}
