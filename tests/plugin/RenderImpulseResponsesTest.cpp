// Cabinets and the reverb as a user renders them: impulses through "Cabinet 1" in the amp
// cabinet slot come out as the cabinet's response scaled by the chain's gains, and the reverb in
// its slot plays half the dry signal and half its tail, the dry signal alone at mix 0, and a tail
// as long as its room at mix 1; a room size or a program given on the command line is heard (the
// reverb is rebuilt for it after the last setting).

#include "RenderRunner.h"

#include "effects/convolution/ConvolverEffect.h"
#include "effects/convolution/ReverbEffect.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace render;

constexpr double impulseRate = 44100.0;
constexpr int impulseAt[] = { 22050, 66150 }; // 0.5 s and 1.5 s, after the gains have glided in
constexpr int length = 110250;                // 2.5 s

class RenderImpulseResponses : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        renders = new std::map<juce::String, juce::AudioBuffer<float>>();
        work = new juce::File (makeTemporaryFolder ("render-impulse-responses"));

        // A mono recording of two unit impulses.
        input = new juce::File (work->getChildFile ("impulses.wav"));
        juce::AudioBuffer<float> impulses (1, length);
        impulses.clear();
        for (int at : impulseAt)
            impulses.setSample (0, at, 1.0f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (input->createOutputStream().release(), impulseRate, 1, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (impulses, 0, length);
        writer.reset();

        add ("direct", { "--slot", "amp=Direct" });
        add ("cabinet", { "--slot", "amp=Direct", "--slot", "amp-cabinet=Cabinet 1" });
        add ("reverb", { "--slot", "amp=Direct", "--slot", "reverb=Reverb" });
        add ("reverb dry", { "--slot", "amp=Direct", "--slot", "reverb=Reverb", "--set", "reverb:Dry / Wet=0" });
        add ("reverb wet", { "--slot", "amp=Direct", "--slot", "reverb=Reverb", "--set", "reverb:Dry / Wet=100" });
        for (const char* room : { "0.1", "0.9" })
            add ("reverb room " + juce::String (room),
                 { "--slot", "amp=Direct", "--slot", "reverb=Reverb", "--set", "reverb:Dry / Wet=100", "--set",
                   "reverb:Room Size=" + juce::String (room) });
        add ("reverb hall", { "--slot", "amp=Direct", "--slot", "reverb=Reverb", "--program", "reverb=Hall", "--set",
                              "reverb:Dry / Wet=100" });
    }

    static void TearDownTestSuite()
    {
        delete renders;
        delete input;
        delete work;
    }

    static void add (const juce::String& name, juce::StringArray arguments)
    {
        const auto file = work->getChildFile (name.replaceCharacter (' ', '-') + ".wav");
        arguments.addArray ({ "--audio", file.getFullPathName(), input->getFullPathName() });
        const auto result = runRenderer (arguments);
        EXPECT_EQ (result.exitCode, 0) << name << ": " << result.err;

        double renderedRate = 0.0;
        (*renders)[name] = readAudioFile (file, renderedRate);
        EXPECT_EQ (renderedRate, impulseRate) << name;
        EXPECT_EQ ((*renders)[name].getNumSamples(), length) << name;
    }

    static const juce::AudioBuffer<float>& get (const juce::String& name) { return renders->at (name); }

    static std::map<juce::String, juce::AudioBuffer<float>>* renders;
    static juce::File* work;
    static juce::File* input;
};

std::map<juce::String, juce::AudioBuffer<float>>* RenderImpulseResponses::renders = nullptr;
juce::File* RenderImpulseResponses::work = nullptr;
juce::File* RenderImpulseResponses::input = nullptr;
} // namespace

TEST_F (RenderImpulseResponses, ACabinetTurnsEachImpulseIntoItsResponse)
{
    const auto& direct = get ("direct");
    const auto& cabinet = get ("cabinet");
    ASSERT_EQ (cabinet.getNumSamples(), length);

    // The response and the gain the convolver gives it, as the slot's module has them.
    ConvolverEffect reference ("Cabinet 1", ConvolverEffect::cabinetKind, ConvolverEffect::builtInCabinets[0].id, false,
                               (int) impulseRate, 512);
    ASSERT_NE (reference.getProcessor(), nullptr);
    const float gain = reference.getProcessor()->getOutputGain();
    const float* response = reference.getImpulse().getReadPointer (0);
    const int responseLength = reference.getImpulse().getNumSamples();

    for (int at : impulseAt)
    {
        for (int c = 0; c < 2; ++c)
        {
            const float scale = direct.getSample (c, at); // the chain's gains on a unit impulse
            ASSERT_GT (scale, 0.01f);
            for (int i = 0; i < responseLength; ++i)
                ASSERT_NEAR (cabinet.getSample (c, at + i), scale * gain * response[i], 1e-5f)
                    << "channel " << c << ", " << i << " samples after the impulse at " << at;

            // Silence before the impulse and after its response.
            EXPECT_LT (cabinet.getMagnitude (c, at - 1000, 1000), 1e-6f);
            EXPECT_LT (cabinet.getMagnitude (c, at + responseLength, 1000), 1e-5f);
        }
    }
}

TEST_F (RenderImpulseResponses, TheReverbMixesHalfDryAndHalfItsTail)
{
    const auto& direct = get ("direct");
    const auto& dry = get ("reverb dry");
    const auto& wet = get ("reverb wet");
    const auto& half = get ("reverb");

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            ASSERT_EQ (dry.getSample (c, i), direct.getSample (c, i)) << c << ", " << i;
            ASSERT_NEAR (half.getSample (c, i), 0.5f * direct.getSample (c, i) + 0.5f * wet.getSample (c, i), 1e-5f)
                << c << ", " << i;
        }
}

TEST_F (RenderImpulseResponses, TheReverbsTailLastsAsLongAsItsRoom)
{
    const auto& wet = get ("reverb wet");
    const int tail = ReverbEffect (true, 0, 0).getImpulse().getNumSamples(); // 19456: 0.44 s
    ASSERT_EQ (tail, 19456);

    for (int at : impulseAt)
    {
        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE (testing::Message() << "channel " << c << ", impulse at " << at);
            const float early = wet.getRMSLevel (c, at + 2000, 4000);
            const float late = wet.getRMSLevel (c, at + tail - 3000, 2500);
            EXPECT_GT (early, 1e-3f);
            EXPECT_GT (late, 0.0f);
            EXPECT_GT (early, 5.0f * late) << "the tail does not fall";
            EXPECT_LT (wet.getMagnitude (c, at + tail + 50, 5000), 1e-5f) << "the tail goes on past its room";
        }
    }

    // Left and right carry their own tails.
    int differing = 0;
    for (int i = impulseAt[0]; i < impulseAt[0] + tail; ++i)
        differing += std::abs (wet.getSample (0, i) - wet.getSample (1, i)) > 1e-4f ? 1 : 0;
    EXPECT_GT (differing, tail / 2);
}

TEST_F (RenderImpulseResponses, TheTailFollowsTheRoomSizeAndTheProgramGiven)
{
    // Where the first impulse's tail ends: its last sample above the threshold before the second.
    const auto tailEnd = [] (const juce::AudioBuffer<float>& wet) {
        int end = impulseAt[0];
        for (int i = impulseAt[0]; i < impulseAt[1]; ++i)
            if (std::abs (wet.getSample (0, i)) > 1e-4f)
                end = i;
        return end - impulseAt[0];
    };

    const int small = tailEnd (get ("reverb room 0.1"));
    const int standard = tailEnd (get ("reverb wet")); // room size 38
    const int large = tailEnd (get ("reverb room 0.9"));
    const int hall = tailEnd (get ("reverb hall")); // room size 70

    EXPECT_LT (small, standard);
    EXPECT_LT (standard, hall);
    EXPECT_LT (standard, large);
    EXPECT_GT (large, 2 * standard);
}
