// The built-in effects as a user renders them: "Direct" in the amp slot starts the guitar chain
// without shaping it, "Direct" added to any other effect slot changes no bit of what the plug-in
// plays, and what it plays is the recording scaled by the amp gain, the master mix and the master
// gain exactly as the player's audio chain applies them.

#include "RenderRunner.h"

#include "engine/ControlDefinition.h"
#include "engine/SmoothedGain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
using namespace render;

constexpr int hostBlock = 512; // the renderer's default block

/** Renders of the example with --audio, made once for the whole suite. */
class RenderEffects : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        renders = new std::map<juce::String, Result>();
        work = new juce::File (makeTemporaryFolder ("render-effects"));

        add ("direct amp", { "--slot", "amp=Direct" });
        for (const char* slot : { "stomp-effect", "amp-effect", "master-effect", "instrument-effect" })
            add (slot, { "--slot", "amp=Direct", "--slot", juce::String (slot) + "=Direct" });
    }

    static void TearDownTestSuite()
    {
        delete renders;
        delete work;
        renders = nullptr;
        work = nullptr;
    }

    struct Result
    {
        Render render;
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
    };

    static void add (const juce::String& name, juce::StringArray arguments)
    {
        const auto file = work->getChildFile (name.replaceCharacter (' ', '-') + ".wav");
        arguments.addArray ({ "--audio", file.getFullPathName(), exampleRecording.getFullPathName() });

        Result result;
        result.render = runRenderer (arguments);
        result.audio = readAudioFile (file, result.rate);
        (*renders)[name] = std::move (result);
    }

    static const Result& get (const juce::String& name) { return renders->at (name); }

    static std::map<juce::String, Result>* renders;
    static juce::File* work;
};

std::map<juce::String, RenderEffects::Result>* RenderEffects::renders = nullptr;
juce::File* RenderEffects::work = nullptr;

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

float controlDefault (Controls::Id id)
{
    const auto* control = Controls::find (id);
    return control != nullptr ? control->defaultValue : 0.0f;
}

/** What the player makes of a mono recording with a guitar chain that shapes nothing and no
    instrument, block by block: the guitar (both channels the recording) times the amp gain, mixed
    with silence by the master mix, times the master gain, each gain gliding from 0 to its
    control's default value as its smoother walks channel 0 and then channel 1. */
juce::AudioBuffer<float> expectedOutput (const juce::AudioBuffer<float>& recording)
{
    SmoothedGain ampGain (controlDefault (Controls::ampGain));
    SmoothedGain masterMix (controlDefault (Controls::masterMix));
    SmoothedGain masterGain (controlDefault (Controls::masterGain));

    const int length = recording.getNumSamples();
    juce::AudioBuffer<float> output (2, length), guitar, mixed;

    for (int start = 0; start < length; start += hostBlock)
    {
        const int n = juce::jmin (hostBlock, length - start);
        guitar.setSize (2, n, false, false, true);
        mixed.setSize (2, n, false, false, true);

        for (int c = 0; c < 2; ++c)
            guitar.copyFrom (c, 0, recording, 0, start, n);

        ampGain.applyTo (guitar, n);

        SmoothedGain::Walk mix (masterMix);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float share = mix.next();
                mixed.setSample (c, i, (1.0f - share) * guitar.getSample (c, i) + share * 0.0f);
            }

        masterGain.applyTo (mixed, n);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, mixed, c, 0, n);
    }

    return output;
}
} // namespace

TEST_F (RenderEffects, EachRenderSucceedsAndWritesTheWholeRecording)
{
    double inputRate = 0.0;
    const auto input = readAudioFile (exampleRecording, inputRate);

    for (const auto& [name, result] : *renders)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (result.render.exitCode, 0) << result.render.err;
        EXPECT_TRUE (result.render.out.contains ("rack: amp = Direct"));
        EXPECT_EQ (result.rate, inputRate);
        EXPECT_EQ (result.audio.getNumChannels(), 2);
        EXPECT_EQ (result.audio.getNumSamples(), input.getNumSamples());
    }
}

TEST_F (RenderEffects, DirectInAnyFurtherEffectSlotChangesNoBit)
{
    const auto& reference = get ("direct amp").audio;
    ASSERT_GT (reference.getMagnitude (0, 0, reference.getNumSamples()), 0.0f);

    for (const char* slot : { "stomp-effect", "amp-effect", "master-effect", "instrument-effect" })
    {
        EXPECT_TRUE (get (slot).render.out.contains ("rack: " + juce::String (slot) + " = Direct")) << slot;
        EXPECT_TRUE (bitIdentical (get (slot).audio, reference)) << slot;
    }
}

TEST_F (RenderEffects, TheOutputIsTheRecordingScaledByTheAmpGainAndTheMix)
{
    double rate = 0.0;
    const auto recording = readAudioFile (exampleRecording, rate);
    ASSERT_EQ (recording.getNumChannels(), 1);

    const auto expected = expectedOutput (recording);
    const auto& output = get ("direct amp").audio;
    ASSERT_EQ (output.getNumSamples(), expected.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;

    // Once the gains settled, simply half the recording on both channels.
    const int late = output.getNumSamples() - 1000;
    EXPECT_EQ (output.getSample (0, late), 0.5f * recording.getSample (0, late));
    EXPECT_EQ (output.getSample (1, late), 0.5f * recording.getSample (0, late));
}
