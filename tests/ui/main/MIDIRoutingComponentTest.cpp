// The "MIDI Interface" section built directly: where the MIDI output goes in each format, its rows,
// the input channel stored from the list and shown again from the setting.

#include "ui/main/MIDIRoutingComponent.h"

#include "TrackingSectionFixture.h"
#include "ui/toolkit/CorvButton.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

class MIDIRoutingComponentTest : public fixtures::TrackingSectionFixture
{
protected:
    static constexpr int setupColumnWidth = 195;

    std::unique_ptr<MIDIRoutingComponent> make()
    {
        auto section = std::make_unique<MIDIRoutingComponent> (main, context);
        section->setBounds (0, 0, setupColumnWidth, 154);
        return section;
    }
};

TEST_F (MIDIRoutingComponentTest, TheOutputLinesSayWhereMidiGoesInEachFormat)
{
    const struct
    {
        bool onlyToDevice;
        const char* port;
        const char* line;
        const char* name;
    } cases[] = {
        { true, "Dunmerro #1 out", "MIDI output is sent to:", "\"Dunmerro #1 out\"" },
        { true, "", "No MIDI output!", "" },
        { false, "", "MIDI output is sent to host", "" },
        { false, "Dunmerro #1 out", "MIDI output is sent to host", "\"Dunmerro #1 out\"" },
    };

    for (const auto& c : cases)
    {
        fakes.host.midiOutput = { c.onlyToDevice, c.port };
        auto section = make();
        EXPECT_EQ (section->getOutputLine().getText(), c.line) << c.line << c.port;
        EXPECT_EQ (section->getOutputName().getText(), c.name) << c.line << c.port;
        EXPECT_EQ (section->getReceivingLabel().getText(), "Receiving MIDI from host");
    }
}

TEST_F (MIDIRoutingComponentTest, ItsRowsSitOnTheUnitGrid)
{
    fakes.host.midiOutput = { true, "Dunmerro #1 out" };
    auto section = make();

    EXPECT_EQ (section->getOutputLine().getBounds(), Rect (30, 6, 165, 26));
    EXPECT_EQ (section->getOutputName().getBounds(), Rect (30, 24, 165, 26));
    EXPECT_EQ (section->getReceivingLabel().getBounds(), Rect (30, 50, 165, 26));
    EXPECT_EQ (section->getChannelCaption().getBounds(), Rect (28, 88, 36, 26));
    EXPECT_EQ (section->getChannelList().getBounds(), Rect (70, 88, 119, 26));
    EXPECT_EQ (section->getLearnButton().getBounds(), Rect (70, 120, 119, 26));
    EXPECT_EQ (section->getLearnButton().getButtonText(), "MIDI Learn");
    EXPECT_EQ (section->getNumRows(), 5);
    fixtures::snapshot (*section, "midi-routing");
}

TEST_F (MIDIRoutingComponentTest, TheChannelListStoresTheChannelAndShowsTheStoredOne)
{
    auto section = make();
    auto& list = section->getChannelList();
    ASSERT_EQ (list.getNumItems(), 17);
    EXPECT_EQ (list.getItem (0).name, "Any / Omni");
    EXPECT_EQ (list.getItem (16).name, "Channel 16");

    const struct
    {
        int index;
        int stored;
    } choices[] = { { 16, 16 }, { 0, 0 }, { 3, 3 } };

    for (const auto& c : choices)
    {
        list.setSelectedIndex (c.index, true);
        ASSERT_FALSE (fakes.host.midiInputChannels.empty());
        EXPECT_EQ (fakes.host.midiInputChannels.back(), c.stored) << c.index;
    }

    // A list without a valid selection stores nothing: a channel of -1 would drop all incoming MIDI.
    fakes.host.midiInputChannels.clear();
    list.setSelectedIndex (-1, true);
    EXPECT_TRUE (fakes.host.midiInputChannels.empty());
    EXPECT_EQ (fakes.host.midiInputChannel, 3);

    const struct
    {
        int setting;
        const char* shown;
    } refreshes[] = {
        { 0, "Any / Omni" }, { -4, "Any / Omni" }, { 16, "Channel 16" }, { 5, "Channel 5" }, { 17, "Channel 17" }
    };

    for (const auto& r : refreshes)
    {
        fakes.host.midiInputChannel = r.setting;
        fakes.host.midiInputChannels.clear();
        section->refresh();
        EXPECT_EQ (list.getDisplayedText(), r.shown) << r.setting;
        EXPECT_TRUE (fakes.host.midiInputChannels.empty()) << r.setting; // shown, not stored again
    }
}
} // namespace
