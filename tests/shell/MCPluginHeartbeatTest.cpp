// The plug-in's own message-thread heartbeat, on the whole processor with no editor: it runs from
// construction and outlives the start-up; a program change the host sends is logged and loads the
// patch it selects; a learned MIDI controller moves its control; the heartbeat ticks at the
// display rate only while something is in hand. With an editor open the main window's timer runs
// none of that work a second time, and closing the editor leaves the heartbeat as it was.

#include "engine/ControllerHeartbeat.h"
#include "engine/CorvellaInterface.h"
#include "engine/TarvexEngine.h"
#include "shell/CorvellaPluginAudioProcessorEditor.h"
#include "shell/MCPlugin.h"

#include "support/GuiEnvironment.h"
#include "support/PluginHost.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
/** A display that watches the player, as the editor's views do. */
class WatchingDisplay : public TarvexEngineObserver
{
};

/** The patches program changes asked for. */
class RequestedPatches : public CorvellaInterfaceObserver
{
public:
    void patchRequested (const juce::String& name) override { names.add (name); }

    juce::StringArray names;
};

class MCPluginHeartbeatTest : public GuiTest
{
protected:
    CorvellaInterface& controller() const { return host.controller(); }
    ControllerHeartbeat& heartbeat() const { return host->getHeartbeat(); }

    void beat (int count)
    {
        for (int i = 0; i < count; ++i)
            heartbeat().tick();
    }

    /** The patch a program change selects: the numbered one, else the list's entry. */
    juce::String patchForProgram (int program)
    {
        const auto& names = controller().getPatchFiles (false);
        const auto numbered = controller().getPatchLibrary().findNameForProgram (program);
        return numbered.isNotEmpty() ? numbered : names[program % names.size()];
    }

    bool logHolds (const juce::String& line) const
    {
        juce::StringArray lines;
        controller().getLogFile().readLines (lines);
        return lines.contains (line);
    }

    fixtures::TemporaryHome home;
    fixtures::PluginHost host;
};
} // namespace

TEST_F (MCPluginHeartbeatTest, RunsFromConstructionAndOutlivesTheStartUp)
{
    EXPECT_TRUE (heartbeat().isRunning());

    host.runStartUp();

    EXPECT_FALSE (host->isTimerRunning()) << "the start-up timer stops after its steps";
    EXPECT_TRUE (heartbeat().isRunning());
}

TEST_F (MCPluginHeartbeatTest, AProgramChangeFromTheHostLoadsItsPatchWithoutAnEditor)
{
    host.runStartUp();
    ASSERT_GE (controller().getPatchFiles (true).size(), 3);
    RequestedPatches requested;
    controller().addObserver (&requested);

    for (const int program : { 2, 1 })
    {
        const auto expected = patchForProgram (program);
        ASSERT_NE (expected, controller().getCurrentPatchName());

        host.block ({ juce::MidiMessage::programChange (1, program) });
        beat (1);

        EXPECT_TRUE (logHolds ("Program Change " + juce::String (program)));
        EXPECT_EQ (requested.names, juce::StringArray (expected));
        requested.names.clear();

        beat (CorvellaInterface::programChangeUpdates - 2);
        EXPECT_NE (controller().getCurrentPatchName(), expected) << "the patch loads on the tenth beat";

        beat (1);
        EXPECT_EQ (controller().getCurrentPatchName(), expected);
        EXPECT_TRUE (logHolds ("Load Patch: " + expected));
    }

    controller().removeObserver (&requested);
}

TEST_F (MCPluginHeartbeatTest, ALearnedControllerMovesItsControlWithoutAnEditor)
{
    host.runStartUp();
    constexpr int controllerNumber = 20;

    controller().getMidiLearn().setLearningControl (Controls::instrumentGain);
    host.block ({ juce::MidiMessage::controllerEvent (1, controllerNumber, 127) });
    beat (1);

    EXPECT_EQ (controller().getMidiLearn().findControl (controllerNumber), Controls::instrumentGain);
    EXPECT_EQ (controller().getMidiLearn().getLearningControl(), MidiLearn::noControl);
    EXPECT_FLOAT_EQ (controller().getNormalisedControlValue (Controls::instrumentGain), 1.0f);

    for (const int value : { 0, 64 })
    {
        host.block ({ juce::MidiMessage::controllerEvent (1, controllerNumber, value) });
        beat (1);
        EXPECT_FLOAT_EQ (controller().getNormalisedControlValue (Controls::instrumentGain), (float) value / 127.0f);
    }
}

TEST_F (MCPluginHeartbeatTest, BeatsAtTheDisplayRateOnlyWhileSomethingIsInHand)
{
    host.runStartUp();
    beat (1);
    EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::idleIntervalMs) << "nothing in hand";

    // MIDI for the message thread.
    host.block ({ juce::MidiMessage::controllerEvent (1, 21, 5) });
    beat (1);
    EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::busyIntervalMs);
    beat (1);
    EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::idleIntervalMs);

    // A requested patch counts down at the display rate until it loads.
    host.block ({ juce::MidiMessage::programChange (1, 1) });
    for (int i = 0; i < CorvellaInterface::programChangeUpdates - 1; ++i)
    {
        beat (1);
        EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::busyIntervalMs) << "beat " << i;
    }
    beat (1);
    EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::idleIntervalMs);

    // A display that watches the player.
    WatchingDisplay display;
    controller().getEngine()->addObserver (&display);
    beat (1);
    EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::busyIntervalMs);
    controller().getEngine()->removeObserver (&display);
    beat (1);
    EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::idleIntervalMs);
}

TEST_F (MCPluginHeartbeatTest, AnOpenEditorRunsNoneOfTheWorkAgainAndClosingItChangesNothing)
{
    host.runStartUp();

    std::unique_ptr<juce::AudioProcessorEditor> editor (host->createEditor());
    auto* main = dynamic_cast<CorvellaPluginAudioProcessorEditor&> (*editor).getMainComponent();
    ASSERT_NE (main, nullptr);

    host.block ({ juce::MidiMessage::programChange (1, 2) });
    beat (1);
    const int countdown = controller().getPendingPatchCountdown();
    ASSERT_GT (countdown, 0);

    for (int i = 0; i < 2 * CorvellaInterface::programChangeUpdates; ++i)
        main->timerCallback();

    EXPECT_EQ (controller().getPendingPatchCountdown(), countdown) << "the window's timer only watches";
    EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::busyIntervalMs);

    editor.reset();
    EXPECT_TRUE (heartbeat().isRunning());

    const auto expected = patchForProgram (2);
    beat (countdown);
    EXPECT_EQ (controller().getCurrentPatchName(), expected);
}
