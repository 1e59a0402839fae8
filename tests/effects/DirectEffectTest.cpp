// "Direct": the block leaves as it came, in any channel layout and length, with no parameters,
// one program and an empty state that ignores whatever it is given.

#include "effects/DirectEffect.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

// The short name must come back both as the description's name and as its fileOrIdentifier, while
// the longer type name goes out as descriptiveName.
TEST (DirectEffect, DescribesItselfAsTheDirectThroughput)
{
    DirectEffect effect;
    EXPECT_EQ (effect.getName(), "Direct");
    EXPECT_EQ (effect.getTypeName(), "Direct throughput");
    EXPECT_EQ (effect.getEditorKind(), EditorKind::parameters);
    EXPECT_EQ (effect.layoutValue, VSTHostProcessor::builtInEditorLayoutValue);

    juce::PluginDescription d;
    effect.fillPluginDescription (d);
    EXPECT_EQ (d.name, "Direct");
    EXPECT_EQ (d.fileOrIdentifier, "Direct");
    EXPECT_EQ (d.descriptiveName, "Direct throughput");
    EXPECT_EQ (d.pluginFormatName, "Built-in");
    EXPECT_EQ (d.category, "Effects");
}

TEST (DirectEffect, HasNoParametersOneProgramAndAnEmptyState)
{
    DirectEffect effect;
    EXPECT_EQ (effect.getNumParameters(), 0);
    EXPECT_EQ (effect.getNumPrograms(), 1);
    // 0 is the one program there is; 1 and -1 lie just outside it and must give the same name
    // instead of an error.
    for (int program : { 0, 1, -1 })
        EXPECT_EQ (effect.getProgramName (program), "default");
    // Neither program 3 nor parameter 0 exists, so both calls must be swallowed; reading 0.0 back
    // shows that the 0.7 was not kept.
    effect.setCurrentProgram (3);
    effect.setParameter (0, 0.7);
    EXPECT_EQ (effect.getParameter (0), 0.0);

    juce::MemoryBlock state;
    effect.getState (state);
    EXPECT_EQ (state.getSize(), 0u);

    // The three calls below cover 12 readable bytes, a null pointer with a positive size and a
    // valid pointer with a negative size.
    const float garbage[] = { 1.0f, std::numeric_limits<float>::quiet_NaN(), -3.0e38f };
    effect.setState (garbage, (int) sizeof (garbage));
    effect.setState (nullptr, 100);
    effect.setState (garbage, -4);
    effect.getState (state);
    EXPECT_EQ (state.getSize(), 0u);
}

TEST (DirectEffect, TheBlockLeavesBitIdenticalInEveryLayout)
{
    struct Case
    {
        int inputChannels, outputChannels, samples;
    };
    // The lengths lie around the prepared 2047 samples: exactly that many, far fewer, and 4096,
    // which is more than the effect was told to expect.
    const Case cases[] = { { 2, 2, 512 }, { 1, 2, 64 }, { 2, 2, 1 }, { 2, 2, 4096 }, { 2, 1, 100 }, { 4, 4, 2047 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inputChannels << " in, " << c.outputChannels << " out, " << c.samples);
        DirectEffect effect;
        effect.prepare (48000, 2047);
        TarvexFrame frame;

        juce::AudioBuffer<float> input (c.inputChannels, c.samples), output (c.outputChannels, c.samples);
        // Seeding with the case's length repeats the same noise on every run, so a failing sample
        // can be found again.
        juce::Random random (c.samples);
        for (int ch = 0; ch < c.inputChannels; ++ch)
            for (int i = 0; i < c.samples; ++i)
                input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        input.setSample (0, 0, std::numeric_limits<float>::denorm_min()); // even a denormal passes

        // The first call checks the return value; the second repeats it under the heap check, so a
        // one-time set-up in the first is not counted.
        ASSERT_TRUE (effect.processWrapper (input, output, 0, 48000, &frame));
        EXPECT_NO_HEAP_TRAFFIC (effect.processWrapper (input, output, 0, 48000, &frame));

        for (int ch = 0; ch < c.outputChannels; ++ch)
        {
            // What the rack's wrapper gives a stereo module: the input channel of the same number,
            // else channel 0.
            const int source = ch < c.inputChannels && ch < 2 ? ch : 0;
            // Comparing bytes also catches a flushed denormal or a changed sign of zero. With 4 in
            // and 4 out, channels 2 and 3 are compared with input channel 0.
            EXPECT_EQ (std::memcmp (output.getReadPointer (ch), input.getReadPointer (source),
                                    sizeof (float) * (size_t) c.samples),
                       0)
                << "channel " << ch;
        }
    }
}
