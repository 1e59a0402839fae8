// MIDI output routing by name: the virtual source made once and kept, system destinations opened
// by identifier, failures that keep or clear the selection, the periodic rescan and its filter,
// a system without a MIDI service (asked nothing, said once in the log), and replacing the device
// while another thread sends through it.

#include "engine/MidiOutputRouteManager.h"
#include "support/FakeMidiDevices.h"
#include "support/GuiEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class MidiOutputRouteManagerTest : public GuiTest
{
protected:
    MidiOutputRouteManagerTest() { devices.destinations = { { "Synth A", "seq:20:0" }, { "Synth B", "seq:24:0" } }; }

    MidiOutputRouteManager& routes()
    {
        if (manager == nullptr)
            manager = std::make_unique<MidiOutputRouteManager> ("Dunmerro #1", devices);
        return *manager;
    }

    fixtures::FakeMidiDevices devices;
    std::unique_ptr<MidiOutputRouteManager> manager;
};
} // namespace

TEST_F (MidiOutputRouteManagerTest, MakesTheVirtualSourceOnceAndReusesIt)
{
    EXPECT_TRUE (routes().selectOutput ("virtualmidi"));
    const auto virtualDevice = routes().getCurrentDevice();
    ASSERT_NE (virtualDevice, nullptr);
    EXPECT_EQ (virtualDevice->name, "Dunmerro #1 out");
    EXPECT_EQ (routes().getSelectedOutputName(), "virtualmidi");

    EXPECT_TRUE (routes().selectOutput ("virtualmidi"));
    EXPECT_TRUE (routes().selectOutput ("Synth A"));
    EXPECT_EQ (routes().getSelectedOutputName(), "Synth A");

    EXPECT_TRUE (routes().selectOutput ("virtualmidi"));
    EXPECT_EQ (routes().getCurrentDevice(), virtualDevice);
    EXPECT_EQ (devices.virtualOutputsMade, 1);

    // The source stays while nothing is selected.
    EXPECT_TRUE (routes().selectOutput (""));
    EXPECT_EQ (routes().getCurrentDevice(), nullptr);
    EXPECT_EQ (routes().getVirtualDevice(), virtualDevice);
}

TEST_F (MidiOutputRouteManagerTest, AFailingPortKeepsThePreviousSelection)
{
    ASSERT_TRUE (routes().selectOutput ("Synth A"));
    const auto synthA = routes().getCurrentDevice();

    devices.failVirtualOutput = true;
    EXPECT_FALSE (routes().selectOutput ("virtualmidi"));
    EXPECT_EQ (routes().getCurrentDevice(), synthA);

    EXPECT_FALSE (routes().selectOutput ("Synth C"));
    EXPECT_FALSE (routes().selectOutput ("synth a")); // names are compared with case
    EXPECT_EQ (routes().getCurrentDevice(), synthA);
}

TEST_F (MidiOutputRouteManagerTest, ADestinationThatCannotBeOpenedLeavesNoOutput)
{
    ASSERT_TRUE (routes().selectOutput ("Synth A"));

    devices.failOpening = true;
    EXPECT_TRUE (routes().selectOutput ("Synth B"));
    EXPECT_EQ (routes().getCurrentDevice(), nullptr);
    EXPECT_EQ (routes().getSelectedOutputName(), "");
}

TEST_F (MidiOutputRouteManagerTest, SelectingTheCurrentOutputChangesNothing)
{
    EXPECT_TRUE (routes().selectOutput ("")); // nothing selected yet

    ASSERT_TRUE (routes().selectOutput ("Synth B"));
    const auto synthB = routes().getCurrentDevice();
    const int opened = devices.portsOpened;

    EXPECT_TRUE (routes().selectOutput ("Synth B"));
    EXPECT_EQ (routes().getCurrentDevice(), synthB);
    EXPECT_EQ (devices.portsOpened, opened);
}

TEST_F (MidiOutputRouteManagerTest, SetCurrentDeviceKeepsADeviceOfTheSameName)
{
    ASSERT_TRUE (routes().selectOutput ("Synth A"));
    const auto synthA = routes().getCurrentDevice();

    routes().setCurrentDevice (new fixtures::RecordingMidiDevice ("Synth A"));
    EXPECT_EQ (routes().getCurrentDevice(), synthA);

    MidiOutputDevice::Ptr other (new fixtures::RecordingMidiDevice ("Other"));
    routes().setCurrentDevice (other);
    EXPECT_EQ (routes().getCurrentDevice(), other);

    routes().setCurrentDevice (nullptr);
    EXPECT_EQ (routes().getCurrentDevice(), nullptr);
}

TEST_F (MidiOutputRouteManagerTest, ScansAtOnceThenEvery5000Ms)
{
    routes();
    EXPECT_EQ (devices.scans, 1);
    EXPECT_TRUE (routes().getFinder().isTimerRunning());
    EXPECT_EQ (routes().getFinder().getTimerInterval(), 5000);

    devices.destinations.push_back ({ "Synth C", "seq:28:0" });
    EXPECT_FALSE (routes().selectOutput ("Synth C")); // not seen by a scan yet

    routes().getFinder().timerCallback();
    EXPECT_TRUE (routes().selectOutput ("Synth C"));
}

TEST_F (MidiOutputRouteManagerTest, WithoutAMidiServiceItAsksNothingAndSaysSoOnceUntilOneAppears)
{
    devices.available = false;
    juce::StringArray lines;
    MidiOutputRouteManager withoutService ("Dunmerro #1", devices,
                                           [&lines] (const juce::String& line) { lines.add (line); });

    for (int i = 0; i < 3; ++i)
        withoutService.getFinder().timerCallback();

    EXPECT_EQ (devices.scans, 0) << "the system is not asked while it has no MIDI service";
    EXPECT_EQ (lines, juce::StringArray (MidiOutputRouteManager::missingServiceLine));
    EXPECT_FALSE (withoutService.selectOutput ("Synth A"));

    devices.available = true;
    withoutService.getFinder().timerCallback();
    withoutService.getFinder().timerCallback();
    EXPECT_EQ (devices.scans, 2);
    EXPECT_TRUE (withoutService.selectOutput ("Synth A"));

    devices.available = false;
    withoutService.getFinder().timerCallback();
    withoutService.getFinder().timerCallback();
    EXPECT_EQ (lines,
               juce::StringArray ({ MidiOutputRouteManager::missingServiceLine, MidiOutputRouteManager::serviceBackLine,
                                    MidiOutputRouteManager::missingServiceLine }));
}

TEST_F (MidiOutputRouteManagerTest, ListsTheVirtualSourceFirstAndFiltersSystemNames)
{
    devices.destinations = { { "Synth A", "a" },
                             { "Microsoft GS Wavetable", "b" },
                             { "my MICROSOFT port", "c" },
                             { "<error>", "d" },
                             { "Synth B", "e" } };

    routes().refreshDestinations();

    juce::StringArray names;
    for (const auto& destination : routes().getDestinations())
        names.add (destination.name);

    EXPECT_EQ (names, juce::StringArray ({ "virtualmidi", "Synth A", "Synth B" }));
}

TEST_F (MidiOutputRouteManagerTest, ARescanClosesAnOutputThatDisappeared)
{
    ASSERT_TRUE (routes().selectOutput ("Synth A"));

    devices.destinations.erase (devices.destinations.begin());
    routes().getFinder().timerCallback();

    EXPECT_FALSE (routes().refreshDestinations());
    EXPECT_EQ (routes().getCurrentDevice(), nullptr);

    // The virtual source is always among the destinations.
    ASSERT_TRUE (routes().selectOutput ("virtualmidi"));
    devices.destinations.clear();
    routes().getFinder().timerCallback();
    EXPECT_TRUE (routes().refreshDestinations());
    EXPECT_EQ (routes().getSelectedOutputName(), "virtualmidi");
}

TEST_F (MidiOutputRouteManagerTest, ReplacingTheDeviceWhileAnotherThreadSendsIsSafe)
{
    routes();
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    const auto message = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);

    std::thread render ([&] {
        while (running)
        {
            if (auto device = manager->getCurrentDevice())
                device->sendMessage (message);
            ++blocks;
        }
    });

    // Each round selects every name once and ends with none selected. Rounds go on until the
    // render thread has sent many blocks, however the threads run; the last round is whole, so
    // that the check below sees the end of a round, whenever the render thread got going.
    const char* names[] = { "Synth A", "virtualmidi", "Synth B", "" };
    constexpr int minimumRounds = 500;
    constexpr int minimumBlocks = 1000;
    constexpr int selectionsPerRescan = 16;
    int selections = 0;

    for (int round = 0; round < minimumRounds || blocks.load() < minimumBlocks; ++round)
    {
        for (const auto* name : names)
        {
            manager->selectOutput (name);

            if (selections++ % selectionsPerRescan == 0)
                manager->getFinder().timerCallback();
        }
    }

    running = false;
    render.join();
    manager->getFinder().timerCallback();

    EXPECT_GE (blocks.load(), minimumBlocks);
    // Nothing is selected at the end: only the virtual source is left.
    EXPECT_EQ (devices.liveDevices.load(), 1);
}
