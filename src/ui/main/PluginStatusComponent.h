#pragma once

// "Host Information", in the control panel's set-up column: the host and this instance's name, the
// channel counts, the block size, the sample rate and the latency they give, with a warning icon
// when the block lasts unusually long or short (bufferSizeWarning) or, for a usual block, when the
// rate lies outside 44000 to 48100 Hz (sampleRateWarning); the icons' tooltips give the advice.
// On the control panel's update (every eighth heartbeat, about 250 ms) it reads the host's figures
// (UiContext::Host) and rebuilds its texts when they changed. A block size reported while the rate is still 0 gives no duration: the latency then
// reads "Latency:  –" and only the rate warning can show.
//
// Layout (W wide; r the main window's row height, u the unit, integer divisions): x = r + r/6,
// w = W - x, c = 2(u/6); host (x, c, w, r), instance one row below, channels at c + 2r + r/6,
// latency at c + 3r + r/6 with both warnings in one place (W - r - r/6, same y, r, r), the block
// and rate at int(c + 3r + r/6 + 0.7r). At 195 wide and r = u = 26: host (30, 8, 165, 26),
// channels y 64, latency y 90, warnings (165, 90, 26, 26), block y 108.
//
// Message thread only; the host's figures are written by the render thread and read one at a time.

#include "ui/bridge/UiContext.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/SectionComponent.h"

class PluginStatusComponent : public SectionComponent
{
public:
    static constexpr int helpPage = 13;

    /** The window and the context's collaborators must outlive the section. */
    PluginStatusComponent (MainWindow& main, const UiContext& context);
    ~PluginStatusComponent() override;

    int getNumRows() override { return 4; }
    void addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds) override;
    void resized() override;

    /** Reads the host's figures and shows what changed. */
    void update() override;

    juce::Label& getHostLabel() const noexcept { return *hostLabel; }
    juce::Label& getInstanceLabel() const noexcept { return *instanceLabel; }
    juce::Label& getChannelsLabel() const noexcept { return *channelsLabel; }
    juce::Label& getBufferLabel() const noexcept { return *bufferLabel; }
    juce::Label& getLatencyLabel() const noexcept { return *latencyLabel; }
    const juce::ImageComponent& getSampleRateWarning() const noexcept { return *sampleRateWarning; }
    const juce::ImageComponent& getBufferSizeWarning() const noexcept { return *bufferSizeWarning; }

    /** Whether a block of this many samples at this rate lasts as long as one of the recommended
        blocks (64, 128 or 256 samples at 44100 or 48000 Hz); false for a rate of 0. */
    static bool isRecommendedBlock (int blockSize, double sampleRate);

    /** The latency text of a block at a rate, to a tenth of a millisecond ("Latency:  11.6 ms");
        "Latency:  –" for a rate of 0. */
    static juce::String makeLatencyText (int blockSize, double sampleRate);

private:
    MainWindow& main;
    UiContext::Host& host;
    std::unique_ptr<juce::Label> hostLabel, instanceLabel, channelsLabel, bufferLabel, latencyLabel;
    std::unique_ptr<juce::ImageComponent> sampleRateWarning, bufferSizeWarning;
    double shownSampleRate = 0.0;
    int shownInputChannels = 0;
    int shownOutputChannels = 0;
    int shownBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStatusComponent)
};
