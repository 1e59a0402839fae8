// A host may save the plug-in's state at any moment after it made the instance, also before the
// start-up has restored the rack (hosts save as soon as the instance exists, before its first
// second): whatever moment the state is taken, also after a start that ended during its patch
// load, a fresh instance restoring it starts with the rack and the patch name the first instance
// started with, and taking it early leaves the settings' start-up patch alone. What the host or
// the user asks last during the start-up plays: a program change before the rack's restore is
// not undone by it, a host state after the program change wins over it. A host state that arrives
// at any point of the start-up, from the message thread or the host's own, before or after the
// host's first prepare, is the rack the start-up ends with: one that comes before the module lists
// exist waits for them, and the last patch never replaces it.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "rack/PatchSlots.h"
#include "shell/ControlParameter.h"
#include "shell/MCPlugin.h"

#include "support/GuiEnvironment.h"
#include "support/MessagePump.h"
#include "support/PluginHost.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace
{
/** The display name of every processed slot's module, empty for an empty slot. */
juce::StringArray rackOf (fixtures::PluginHost& host)
{
    juce::StringArray names;

    for (int slot = 0; slot < numProcessedSlots; ++slot)
    {
        const auto module = host.controller().getPlayer()->getRackSlot (slot).getInstance();
        names.add (module != nullptr ? PatchSlots::displayNameOf (*module) : juce::String());
    }

    return names;
}

juce::MemoryBlock stateOf (fixtures::PluginHost& host)
{
    juce::MemoryBlock state;
    host->getStateInformation (state);
    return state;
}

class MCPluginEarlyState : public GuiTest
{
protected:
    /** A marker of a start-up patch load whose process ended during it. */
    void leaveInterruptedLoad (const juce::String& patchName) const
    {
        ASSERT_TRUE (home.getMakerFolder()
                         .getChildFile (PELVANORE_PRODUCT_NAME ".0123.patch-loading")
                         .replaceWithText (patchName));
    }

    fixtures::TemporaryHome home;
};
} // namespace

TEST_F (MCPluginEarlyState, AStateTakenAtAnyStartUpTickRestoresTheStartUpRackAndNameInAFreshInstance)
{
    for (const bool interrupted : { false, true })
    {
        // 0: at once; 1: after the module lists (about 1 s); 2: after the rack's restore; then later.
        for (int ticksBeforeSave = 0; ticksBeforeSave <= 4; ++ticksBeforeSave)
        {
            SCOPED_TRACE ("state taken after " + juce::String (ticksBeforeSave) + " start-up ticks"
                          + (interrupted ? ", the last start ended during its patch load" : ""));
            juce::MemoryBlock state;
            juce::StringArray startUpRack;
            juce::String startUpName;

            if (interrupted)
                leaveInterruptedLoad ("Rhodes");

            {
                fixtures::PluginHost first;

                for (int tick = 0; tick < ticksBeforeSave; ++tick)
                    first->timerCallback();

                state = stateOf (first);
                first.runStartUp();
                startUpRack = rackOf (first);
                startUpName = first.controller().getCurrentPatchName();
            }

            // A clean start plays the default patch; one after an interrupted load the empty patch.
            EXPECT_EQ (startUpRack.joinIntoString ("").isEmpty(), interrupted);
            EXPECT_EQ (startUpName, interrupted ? juce::String() : juce::String ("Rhodes"));

            const auto tree = MCPlugin::readStateBlob (state.getData(), (int) state.getSize());
            ASSERT_NE (tree, nullptr);
            EXPECT_EQ (tree->getStringAttribute ("name"), startUpName) << "the state names its patch";

            fixtures::PluginHost second;
            second->setStateInformation (state.getData(), (int) state.getSize());
            second.runStartUp();

            EXPECT_EQ (rackOf (second).joinIntoString (" | "), startUpRack.joinIntoString (" | "));
            EXPECT_EQ (second.controller().getCurrentPatchName(), startUpName);
        }
    }
}

TEST_F (MCPluginEarlyState, AStateTakenAtOnceHoldsTheSettingsPatchAndLeavesTheSettingsAlone)
{
    fixtures::PluginHost first;
    auto& settings = *first.controller().getSettings();
    ASSERT_TRUE (first.controller().createPatch ("Early Bird", false));
    ASSERT_TRUE (first.controller()
                     .getPatchLibrary()
                     .getFile ("Early Bird")
                     .replaceWithText ("<patch><legato value=\"250\"/></patch>"));
    settings.setValue ("patch", "Early Bird");

    const auto state = stateOf (first);
    EXPECT_EQ (settings.getValue ("patch"), "Early Bird");

    const auto tree = MCPlugin::readStateBlob (state.getData(), (int) state.getSize());
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->getChildByName ("legato")->getIntAttribute ("value"), 250);

    first.runStartUp();
    EXPECT_EQ (first.controller().getCurrentPatchName(), "Early Bird");
}

TEST_F (MCPluginEarlyState, WhatIsAskedLastDuringTheStartUpPlays)
{
    const auto legatoState = [] (const juce::String& name, int legato) {
        juce::MemoryBlock blob;
        MCPlugin::writeStateBlob (
            *juce::parseXML ("<patch name=\"" + name + "\"><legato value=\"" + juce::String (legato) + "\"/></patch>"),
            blob);
        return blob;
    };

    // Before the rack's restore, in this order: "state" (the host's, "From Host"), "change" (a
    // program change to "001 _Asked", which counts down on the heartbeat) and "loaded" (enough
    // beats for the change's patch to load before the restore).
    const struct
    {
        const char* events;
        const char* expectedName;
        int expectedLegato;
    } cases[] = {
        { "", "Settings Patch", 300 },
        { "change", "001 _Asked", 111 },
        { "change loaded", "001 _Asked", 111 },
        { "state", "From Host", 40 },
        { "state change", "001 _Asked", 111 },
        { "change state", "From Host", 40 },
        { "change loaded state", "From Host", 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("before the restore: ") + c.events);
        fixtures::PluginHost host;
        auto& controller = host.controller();
        auto& patches = controller.getPatchLibrary();
        ASSERT_TRUE (patches.getFile ("Settings Patch").replaceWithText ("<patch><legato value=\"300\"/></patch>"));
        ASSERT_TRUE (patches.getFile ("001 _Asked").replaceWithText ("<patch><legato value=\"111\"/></patch>"));
        controller.getSettings()->setValue ("patch", "Settings Patch");

        for (const auto& event : juce::StringArray::fromTokens (c.events, false))
        {
            if (event == "state")
            {
                const auto blob = legatoState ("From Host", 40);
                host->setStateInformation (blob.getData(), (int) blob.getSize());
            }
            else if (event == "change")
            {
                host.block ({ juce::MidiMessage::programChange (1, 1) });
                host->getHeartbeat().tick();
            }
            else if (event == "loaded")
            {
                for (int beat = 0; beat < CorvellaInterface::programChangeUpdates; ++beat)
                    host->getHeartbeat().tick();

                ASSERT_EQ (controller.getCurrentPatchName(), "001 _Asked");
            }
        }

        // A host state taken now holds what the start-up is about to play.
        const auto early = stateOf (host);
        const auto earlyTree = MCPlugin::readStateBlob (early.getData(), (int) early.getSize());
        ASSERT_NE (earlyTree, nullptr);
        EXPECT_EQ (earlyTree->getStringAttribute ("name"), juce::String (c.expectedName));

        host.runStartUp();

        for (int beat = 0; beat < 2 * CorvellaInterface::programChangeUpdates; ++beat)
            host->getHeartbeat().tick();

        EXPECT_EQ (controller.getCurrentPatchName(), juce::String (c.expectedName));
        EXPECT_EQ (controller.getControlInt (Controls::legato), c.expectedLegato);
    }
}

TEST_F (MCPluginEarlyState, AHostStateAfterTheStartUpReplacesAProgramChangeStillCountingDown)
{
    fixtures::PluginHost host;
    host.runStartUp();
    ASSERT_TRUE (host.controller().getPatchLibrary().getFile ("001 _Asked").replaceWithText ("<patch/>"));

    host.block ({ juce::MidiMessage::programChange (1, 1) });
    host->getHeartbeat().tick();
    ASSERT_GT (host.controller().getPendingPatchCountdown(), 0);

    juce::MemoryBlock blob;
    MCPlugin::writeStateBlob (*juce::parseXML ("<patch name=\"From Host\"><legato value=\"40\"/></patch>"), blob);
    host->setStateInformation (blob.getData(), (int) blob.getSize());

    for (int beat = 0; beat < 2 * CorvellaInterface::programChangeUpdates; ++beat)
        host->getHeartbeat().tick();

    EXPECT_EQ (host.controller().getCurrentPatchName(), "From Host");
    EXPECT_EQ (host.controller().getControlInt (Controls::legato), 40);
}

TEST_F (MCPluginEarlyState, AProgramChangeThatWinsOverAWaitingStateIsToldToTheHost)
{
    fixtures::PluginHost host;
    ASSERT_TRUE (host.controller()
                     .getPatchLibrary()
                     .getFile ("001 _Asked")
                     .replaceWithText ("<patch><master-gain value=\"0.5\"/></patch>"));

    struct Listener : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            heard.add (juce::String (index) + " " + juce::String (value, 4));
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::StringArray heard;
    } listener;

    host->addListener (&listener);
    auto& masterGain = *host->getControlParameter (Controls::masterGain);

    juce::MemoryBlock blob;
    MCPlugin::writeStateBlob (*juce::parseXML ("<patch><master-gain value=\"1.5\"/></patch>"), blob);
    host->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (masterGain.getValue(), 0.75f) << "what the state's restore gives";

    // The program change comes last, so the state is not applied: the parameter answers the
    // control again, and the change's patch, which the host read nowhere, is told.
    host.block ({ juce::MidiMessage::programChange (1, 1) });
    host->getHeartbeat().tick();
    EXPECT_FLOAT_EQ (masterGain.getValue(), 0.5f);

    host.runStartUp();
    ASSERT_EQ (host.controller().getCurrentPatchName(), "001 _Asked");
    EXPECT_FLOAT_EQ (masterGain.getValue(), 0.25f);
    EXPECT_TRUE (listener.heard.contains (juce::String (Controls::masterGain) + " 0.2500"))
        << listener.heard.joinIntoString (", ");

    host->removeListener (&listener);
}

TEST_F (MCPluginEarlyState, AHostStateArrivingAtAnyPointOfTheStartUpIsTheRackTheStartUpEndsWith)
{
    // The user's tone: its reverb comes from the module lists, which the first tick builds.
    juce::MemoryBlock blob;
    MCPlugin::writeStateBlob (*juce::parseXML ("<patch name=\"Rhodez\"><reverb value=\"Reverb\"/>"
                                               "<velocity-tone value=\"0.25\"/></patch>"),
                              blob);

    enum class Point
    {
        beforeTheFirstTick,
        whileTheFirstTickRuns, // from the host's thread, at whatever moment it gets to
        afterTheModuleLists,
        duringTheRackRestore, // from the host's thread, while the start-up's patch is restored
        afterTheRackRestore,
        afterTheStartUp
    };

    // Ticks run before the state arrives, for the points between ticks.
    const auto ticksBefore = [] (Point point) {
        switch (point)
        {
            case Point::afterTheModuleLists:
                return 1;
            case Point::afterTheRackRestore:
                return 2;
            case Point::afterTheStartUp:
                return (int) MCPlugin::StartupStep::stopTimer + 1;
            case Point::beforeTheFirstTick:
            case Point::whileTheFirstTickRuns:
            case Point::duringTheRackRestore:
                break;
        }

        return 0;
    };

    constexpr int numTicks = (int) MCPlugin::StartupStep::stopTimer + 1;

    for (const auto point : { Point::beforeTheFirstTick, Point::whileTheFirstTickRuns, Point::afterTheModuleLists,
                              Point::duringTheRackRestore, Point::afterTheRackRestore, Point::afterTheStartUp })
    {
        for (const bool fromHostThread : { false, true })
        {
            // A VST3 host hands the state first and prepares afterwards (Ardour loading a session).
            for (const bool prepareAfterState : { false, true })
            {
                const bool onlyFromHostThread =
                    point == Point::whileTheFirstTickRuns || point == Point::duringTheRackRestore;

                if (onlyFromHostThread && ! fromHostThread)
                    continue;

                SCOPED_TRACE ("point " + juce::String ((int) point) + (fromHostThread ? ", host thread" : "")
                              + (prepareAfterState ? ", prepared after the state" : ""));

                const auto plugin = MCPlugin::create (juce::AudioProcessor::wrapperType_VST3);
                auto& controller = *plugin->getController();
                plugin->stopTimer(); // the test runs the start-up's ticks

                const auto arrive = [&] {
                    plugin->setStateInformation (blob.getData(), (int) blob.getSize());

                    if (prepareAfterState)
                        plugin->prepareToPlay (44100.0, 512);
                };

                const auto arriveFromHostThread = [&] { std::thread (arrive).join(); };

                if (! prepareAfterState)
                    plugin->prepareToPlay (44100.0, 512);

                struct RestoreWatch : public CorvellaInterfaceObserver
                {
                    void patchChanged() override
                    {
                        if (std::exchange (pending, false))
                            action();
                    }

                    bool pending = false;
                    std::function<void()> action;
                } restoreWatch;

                restoreWatch.pending = point == Point::duringTheRackRestore;
                restoreWatch.action = arriveFromHostThread;
                controller.addObserver (&restoreWatch);

                std::atomic<bool> go { false };
                std::thread duringFirstTick;

                if (point == Point::whileTheFirstTickRuns)
                    duringFirstTick = std::thread ([&] {
                        while (! go)
                            std::this_thread::yield();

                        arrive();
                    });

                for (int tick = 0; tick < numTicks; ++tick)
                {
                    if (tick == ticksBefore (point) && ! onlyFromHostThread)
                    {
                        if (fromHostThread)
                            arriveFromHostThread();
                        else
                            arrive();
                    }

                    // What the state or the prepare posted to the message thread arrives before the
                    // next tick.
                    fixtures::deliverQueuedMessages();
                    go = true;
                    plugin->timerCallback();

                    if (duringFirstTick.joinable())
                        duringFirstTick.join();
                }

                if (point == Point::afterTheStartUp)
                    fromHostThread ? arriveFromHostThread() : arrive();

                fixtures::deliverQueuedMessages();
                controller.removeObserver (&restoreWatch);

                const auto reverb = controller.getPlayer()->getRackSlot ((int) RackSlot::reverb).getInstance();
                EXPECT_EQ (controller.getCurrentPatchName(), "Rhodez");
                EXPECT_FLOAT_EQ (controller.getControlValue (Controls::velocityTone), 0.25f);
                EXPECT_EQ (reverb != nullptr ? PatchSlots::displayNameOf (*reverb) : juce::String(), "Reverb");
                plugin->releaseResources();
            }
        }
    }
}
