// The instrument base: its channel counts, catalogue description and default input source.

#include "support/PlayerFixtures.h"

#include <gtest/gtest.h>

TEST (Synth, IsABuiltInStereoInstrumentWithoutInputs)
{
    fixtures::EchoSynth synth (Synth::instrumentInput);
    EXPECT_EQ (synth.getNumInputChannels(), 0);
    EXPECT_EQ (synth.getNumOutputChannels(), 2);
    EXPECT_EQ (synth.getName(), "Echo Synth");
    EXPECT_EQ (synth.getTypeName(), "Test Synth");

    juce::PluginDescription description;
    description.lastInfoUpdateTime = juce::Time (1234);
    synth.fillPluginDescription (description);

    EXPECT_EQ (description.name, "Echo Synth");
    EXPECT_EQ (description.descriptiveName, "Test Synth");
    EXPECT_EQ (description.pluginFormatName, "Built-in");
    EXPECT_EQ (description.category, "Synths");
    EXPECT_EQ (description.manufacturerName, "Pelvanore");
    EXPECT_EQ (description.version, "1.0");
    EXPECT_EQ (description.fileOrIdentifier, "Echo Synth");
    EXPECT_EQ (description.lastFileModTime, juce::Time (2016, 1, 1, 1, 1, 0, 0, true));
    EXPECT_EQ (description.lastInfoUpdateTime, juce::Time (1234)) << "left as it was";
    EXPECT_EQ (description.uniqueId, 0);
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_FALSE (description.hasSharedContainer);
}

TEST (Synth, AsksForSilenceUnlessItOverridesTheSource)
{
    struct PlainSynth : fixtures::EchoSynth
    {
        PlainSynth()
            : EchoSynth (Synth::instrumentInput)
        {
        }
        int getInputSource() override { return Synth::getInputSource(); }
    };

    PlainSynth synth;
    EXPECT_EQ (synth.getInputSource(), Synth::silenceInput);
}
