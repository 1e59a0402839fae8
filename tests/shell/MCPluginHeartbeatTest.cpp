// The plug-in's own message-thread heartbeat, on the whole processor with no editor: it runs from
// construction and outlives the start-up; a program change the host sends is logged and loads the
// patch it selects; a learned MIDI controller moves its control; the heartbeat ticks at the
// display rate only while something is in hand; control changes a host posts from its own thread
// are applied on the next beat. With an editor open the heartbeat stays the one timer: the main
// window ticks once after each beat and runs none of the beat's work a second time, and closing
// the editor leaves the heartbeat beating without the window. An idle driver (the message thread's
// rest in LV2) gives the idle beats when due and hands them back to the timer when it stops.

#include "engine/ControllerHeartbeat.h"
#include "engine/CorvellaInterface.h"
#include "engine/TarvexEngine.h"
#include "shell/CorvellaPluginAudioProcessorEditor.h"
#include "shell/MCPlugin.h"

#include "support/CountingPage.h"
#include "support/GuiEnvironment.h"
#include "support/PluginHost.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A display that watches the player, as the editor's views do. */
class WatchingDisplay : public TarvexEngineObserver
{
};

/** The running timers among the component and its children. */
int countRunningTimers (juce::Component& component)
{
    int count = 0;

    for (auto* child : component.getChildren())
        count += countRunningTimers (*child);

    if (auto* timer = dynamic_cast<juce::Timer*> (&component); timer != nullptr && timer->isTimerRunning())
        ++count;

    return count;
}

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
    controller().setEulaAccepted();

    std::unique_ptr<juce::AudioProcessorEditor> editor (host->createEditor());
    auto* main = dynamic_cast<CorvellaPluginAudioProcessorEditor&> (*editor).getMainComponent();
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (heartbeat().getNumListeners(), 1) << "the window listens to the heartbeat once";
    EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::busyIntervalMs)
        << "a window beats at the display rate";

    beat (3); // the control panel and its views settle
    int windowTicks = 0;
    ASSERT_TRUE (main->showPage (std::make_unique<fixtures::CountingPage> (main->getStyle(), windowTicks), false));

    // One timer of ours: the heartbeat; the window, its views and the control store run none.
    EXPECT_TRUE (heartbeat().isRunning());
    EXPECT_FALSE (host->isTimerRunning());
    EXPECT_EQ (dynamic_cast<juce::Timer*> (main), nullptr);
    EXPECT_EQ (countRunningTimers (*editor), 0);

    host.block ({ juce::MidiMessage::programChange (1, 2) });
    beat (1);
    EXPECT_EQ (windowTicks, 1);
    const int countdown = controller().getPendingPatchCountdown();
    ASSERT_GT (countdown, 2);

    // Each beat runs the controller's update once (the countdown falls by one) and ticks the
    // window once.
    for (int i = 1; i < countdown; ++i)
    {
        beat (1);
        EXPECT_EQ (controller().getPendingPatchCountdown(), countdown - i) << "beat " << i;
        EXPECT_EQ (windowTicks, 1 + i) << "beat " << i;
        EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::busyIntervalMs);
    }

    // The window's own tick only watches.
    for (int i = 0; i < 2 * CorvellaInterface::programChangeUpdates; ++i)
        main->heartbeat();

    EXPECT_EQ (controller().getPendingPatchCountdown(), 1) << "the window's tick only watches";

    editor.reset();
    EXPECT_TRUE (heartbeat().isRunning());
    EXPECT_EQ (heartbeat().getNumListeners(), 0) << "a closed window gets no more beats";

    const auto expected = patchForProgram (2);
    beat (1);
    EXPECT_EQ (controller().getCurrentPatchName(), expected);
    beat (1);
    EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::idleIntervalMs) << "nobody watches any more";
}

TEST_F (MCPluginHeartbeatTest, AppliesControlChangesFromAHostThreadOnTheNextBeat)
{
    host.runStartUp();
    beat (1);
    ASSERT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::idleIntervalMs);
    const float before = controller().getControlValue (Controls::ampGain);

    std::thread hostThread ([&] { controller().setNormalisedControlValue (Controls::ampGain, -1, 0.75f); });
    hostThread.join();
    EXPECT_EQ (controller().getControlValue (Controls::ampGain), before) << "the tree waits for the message thread";

    beat (1);
    EXPECT_FLOAT_EQ (controller().getControlValue (Controls::ampGain), 1.5f);
    EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::busyIntervalMs) << "changes arrive: the display rate";

    beat (1);
    EXPECT_EQ (heartbeat().getIntervalMs(), ControllerHeartbeat::idleIntervalMs);
}

TEST_F (MCPluginHeartbeatTest, AnIdleDriverGivesTheIdleBeatsWhenDueAndHandsThemBackWhenItStops)
{
    struct Driver : ControllerHeartbeat::IdleDriver
    {
        bool drivesIdleBeats() const override { return driving; }
        bool driving = false;
    } driver;

    host.runStartUp();
    heartbeat().setIdleDriver (&driver);
    beat (1);
    EXPECT_FALSE (heartbeat().isDrivenByIdleDriver()) << "a driver that does not drive leaves the beats to the timer";

    driver.driving = true;
    const auto beatTime = juce::Time::getMillisecondCounter();
    beat (1);
    ASSERT_TRUE (heartbeat().isDrivenByIdleDriver()) << "an idle beat hands the next ones to the driver";

    const float before = controller().getControlValue (Controls::ampGain);
    std::thread hostThread ([&] { controller().setNormalisedControlValue (Controls::ampGain, -1, 0.75f); });
    hostThread.join();

    // The driver's calls beat only once an idle interval has passed since the last beat began.
    const int remaining = heartbeat().beatIfDue (beatTime + 10);
    EXPECT_GT (remaining, 0);
    EXPECT_LE (remaining, ControllerHeartbeat::idleIntervalMs);
    EXPECT_EQ (controller().getControlValue (Controls::ampGain), before) << "no beat before it is due";

    heartbeat().beatIfDue (juce::Time::getMillisecondCounter() + ControllerHeartbeat::idleIntervalMs);
    EXPECT_FLOAT_EQ (controller().getControlValue (Controls::ampGain), 1.5f) << "the due beat applied the change";
    EXPECT_FALSE (heartbeat().isDrivenByIdleDriver()) << "work in hand: the timer beats at the display rate";

    beat (1);
    ASSERT_TRUE (heartbeat().isDrivenByIdleDriver()) << "idle again: back to the driver";

    driver.driving = false;
    heartbeat().idleDriverStopped();
    EXPECT_FALSE (heartbeat().isDrivenByIdleDriver()) << "a driver that stops hands the beats back";
    EXPECT_TRUE (heartbeat().isRunning());
    EXPECT_EQ (heartbeat().beatIfDue (juce::Time::getMillisecondCounter() + 10000), ControllerHeartbeat::idleIntervalMs)
        << "and gives none any more";

    heartbeat().setIdleDriver (nullptr);
}
