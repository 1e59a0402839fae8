// "Host Information": the texts and warnings for the host's figures (before a prepare, usual and
// unusual blocks and rates, a block size reported while the rate is still 0) and the layout at
// the set-up column's width.

#include "ui/main/PluginStatusComponent.h"

#include "support/ListFixtures.h"
#include "support/UiContextFixture.h"

#include <gtest/gtest.h>

class PluginStatusComponentTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        style.setUnitSize (26);
        status = std::make_unique<PluginStatusComponent> (main, context);
        status->setBounds (0, 0, 195, 160);
    }

    void tick (int sampleRate, int blockSize, int inputs = 2, int outputs = 2)
    {
        fakes.host.audio = { sampleRate, blockSize, inputs, outputs };
        status->update();
    }

    fixtures::RecordingMainWindow main { style };
    std::unique_ptr<PluginStatusComponent> status;
};

TEST_F (PluginStatusComponentTest, BeforeThePrepareShowsOnlyNamesAndTheRateWarning)
{
    tick (0, 0, 0, 0);
    EXPECT_EQ (status->getHostLabel().getText(), "Host:  Test Host");
    EXPECT_EQ (status->getInstanceLabel().getText(), "Instance:  Dunmerro #1");
    EXPECT_EQ (status->getChannelsLabel().getText(), "Channels:");
    EXPECT_EQ (status->getBufferLabel().getText(), "");
    EXPECT_EQ (status->getLatencyLabel().getText(), "");
    EXPECT_FALSE (status->getBufferSizeWarning().isVisible());
    EXPECT_TRUE (status->getSampleRateWarning().isVisible());
    EXPECT_EQ (status->getHostLabel().getTooltip(), "The Host/DAW that runs Dunmerro");
}

TEST_F (PluginStatusComponentTest, ShowsTheFiguresAndTheirWarnings)
{
    struct Case
    {
        int block, rate;
        const char* buffer;
        const char* latency;
        bool bufferWarning, rateWarning;
    };

    // 256 samples at 96000 Hz last exactly as long as 128 at 48000 Hz, a usual block: only the
    // rate is unusual.
    const Case cases[] = {
        { 512, 44100, "(512 samples @ 44100 Hz)", "Latency:  11.6 ms", true, false },
        { 128, 48000, "(128 samples @ 48000 Hz)", "Latency:  2.7 ms", false, false },
        { 256, 96000, "(256 samples @ 96000 Hz)", "Latency:  2.7 ms", false, true },
        { 512, 88200, "(512 samples @ 88200 Hz)", "Latency:  5.8 ms", false, true },
        { 1000, 96000, "(1000 samples @ 96000 Hz)", "Latency:  10.4 ms", true, false },
        { 64, 44100, "(64 samples @ 44100 Hz)", "Latency:  1.5 ms", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.buffer);
        tick (c.rate, c.block);
        EXPECT_EQ (status->getChannelsLabel().getText(), "Channels:  2 in / 2 out");
        EXPECT_EQ (status->getBufferLabel().getText(), c.buffer);
        EXPECT_EQ (status->getLatencyLabel().getText(), c.latency);
        EXPECT_EQ (status->getBufferSizeWarning().isVisible(), c.bufferWarning);
        EXPECT_EQ (status->getSampleRateWarning().isVisible(), c.rateWarning);
    }
}

// A host may report a block before it reports its rate: the latency then has no value and nothing
// is divided by 0 (UBSan checks the conversion).
TEST_F (PluginStatusComponentTest, ABlockWithoutARateShowsNoLatency)
{
    tick (0, 512);
    EXPECT_EQ (status->getBufferLabel().getText(), "(512 samples @ 0 Hz)");
    EXPECT_EQ (status->getLatencyLabel().getText(), juce::String::fromUTF8 ("Latency:  \xe2\x80\x93"));
    EXPECT_FALSE (status->getBufferSizeWarning().isVisible());
    EXPECT_TRUE (status->getSampleRateWarning().isVisible());

    tick (44100, 512);
    EXPECT_EQ (status->getLatencyLabel().getText(), "Latency:  11.6 ms");
    EXPECT_TRUE (status->getBufferSizeWarning().isVisible());
    EXPECT_FALSE (status->getSampleRateWarning().isVisible());
}

TEST_F (PluginStatusComponentTest, LaysOutInRowsOfTheWindow)
{
    EXPECT_EQ (status->getHostLabel().getBounds(), juce::Rectangle<int> (30, 8, 165, 26));
    EXPECT_EQ (status->getInstanceLabel().getBounds(), juce::Rectangle<int> (30, 34, 165, 26));
    EXPECT_EQ (status->getChannelsLabel().getY(), 64);
    EXPECT_EQ (status->getLatencyLabel().getY(), 90);
    EXPECT_EQ (status->getSampleRateWarning().getBounds(), juce::Rectangle<int> (165, 90, 26, 26));
    EXPECT_EQ (status->getBufferSizeWarning().getBounds(), juce::Rectangle<int> (165, 90, 26, 26));
    EXPECT_EQ (status->getBufferLabel().getY(), 108);

    tick (44100, 512);
    fixtures::snapshot (*status, "host-information-512-44100");
}
