// The controller's controls: reading and storing them in the patch tree, the normalised path with
// its one-millionth rule and what applying each control does to the player, the bass edition's
// fixed values, the control observers, MIDI learn with its stored form, a patch tree that
// round-trips its controls and "midilearn", and changes made off the message thread (player at
// once without allocating; tree and observers afterwards on the message thread, in order).

#include "engine/ControllerHeartbeat.h"
#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "rack/PatchTreeValues.h"
#include "support/AllocationGuard.h"
#include "support/GuiEnvironment.h"
#include "support/PatchDocument.h"
#include "support/TemporaryHome.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

#include <cmath>
#include <thread>

namespace
{
struct ControlCall
{
    juce::String kind;
    int id;
    float value;

    bool operator== (const ControlCall& o) const { return kind == o.kind && id == o.id && value == o.value; }
};

void PrintTo (const ControlCall& c, std::ostream* os)
{
    *os << c.kind << " " << c.id << " " << c.value;
}

class RecordingControlObserver : public CorvellaInterface::ControlObserver
{
public:
    void controlApplied (int id, float value) override { record ("applied", id, value); }
    void controlChanged (int id, float value) override { record ("changed", id, value); }

    std::vector<ControlCall> calls;
    bool allOnMessageThread = true;

private:
    void record (const char* kind, int id, float value)
    {
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        calls.push_back ({ kind, id, value });
    }
};

class FakeRecogniser : public RecognitionProcessor
{
public:
    bool process (const float*, int, int, TarvexFrame&) override { return false; }
    float getInputLevel() override { return 0.0f; }
    float getNoteLevel (int) override { return 0.0f; }
    void setNoiseGate (float gate) override { noiseGate = gate; }
    float getPeakSalience() override { return 0.0f; }

    float noiseGate = -1.0f;
};

class CorvellaInterfaceControlsTest : public GuiTest
{
protected:
    CorvellaInterfaceControlsTest()
    {
        controller =
            std::make_unique<CorvellaInterface> (nullptr, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)");
        controller->addControlObserver (&observer);
    }

    ~CorvellaInterfaceControlsTest() override
    {
        controller->removeControlObserver (&observer);
        controller = nullptr;
    }

    TarvexPlayer& player() { return *controller->getPlayer(); }

    /** The stored "value" of a tree child, or void when missing. */
    juce::var stored (const juce::String& key) const
    {
        return fixtures::patchDocumentOf (*controller).getChildWithName (key).getProperty ("value");
    }

    /** Whether a value read back from the written patch was stored as an int: a double is
        written with its decimal point ("5.0"), an int without one ("3"). */
    static bool writtenAsInt (const juce::var& value) { return ! value.toString().containsAnyOf (".eE"); }

    juce::var learned (const juce::String& learnKey) const
    {
        return fixtures::patchDocumentOf (*controller)
            .getChildWithName ("midilearn")
            .getChildWithName (learnKey)
            .getProperty ("value");
    }

    void controllerMessage (int number, int value, int channel = 1)
    {
        controller->midiFromEngine (player(), juce::MidiMessage::controllerEvent (channel, number, value));
    }

    fixtures::TemporaryHome home;
    RecordingControlObserver observer;
    std::unique_ptr<CorvellaInterface> controller;
};

//==============================================================================
TEST_F (CorvellaInterfaceControlsTest, ReadsTheTableDefaultsFromAnEmptyPatch)
{
    auto& c = *controller;

    EXPECT_EQ (CorvellaInterface::getControlName (99), "Undefined");
    EXPECT_EQ (CorvellaInterface::getControlName (12), "master sync");
    EXPECT_EQ (c.getControlValue (99), 0.0f);
    EXPECT_EQ (c.getControlInt (99), 0);
    EXPECT_EQ (c.getNormalisedControlValue (99), 0.0f);

    EXPECT_FLOAT_EQ (c.getControlValue (0), 0.4f); // the bass edition's noise gate
    EXPECT_EQ (c.getControlInt (1), 6);
    EXPECT_EQ (c.getControlInt (6), 2);
    EXPECT_EQ (c.getControlInt (3), 1); // 0.66 rounded
    EXPECT_FLOAT_EQ (c.getNormalisedControlValue (6), 1.0f / 11.0f);
    EXPECT_FLOAT_EQ (c.getNormalisedControlValue (4), 0.5f);
    EXPECT_FLOAT_EQ (c.getNormalisedControlValue (0), 0.4f);
    EXPECT_EQ (c.getNormalisedControlValue (14), 0.0f);
}

TEST_F (CorvellaInterfaceControlsTest, StoresControlsUnderTheirKeysAndTellsTheObservers)
{
    auto& c = *controller;

    c.getControlStore().setValue (12, 5.0f);
    c.getControlStore().setInt (6, 3);
    EXPECT_FALSE (writtenAsInt (stored ("master-sync")));
    EXPECT_EQ ((double) stored ("master-sync"), 5.0);
    EXPECT_TRUE (writtenAsInt (stored ("pitch-bend-range")));
    EXPECT_EQ ((int) stored ("pitch-bend-range"), 3);
    EXPECT_EQ (observer.calls, (std::vector<ControlCall> { { "changed", 12, 0.25f }, { "changed", 6, 2.0f / 11.0f } }));

    // The readers convert either kind: a curve of 1.25 reads as 1.25 and as 1.
    juce::String error;
    ASSERT_TRUE (c.restorePatchState (*juce::parseXML ("<patch><velocity-curve value=\"1.25\"/></patch>"), error));
    EXPECT_FLOAT_EQ (c.getControlValue (4), 1.25f);
    EXPECT_EQ (c.getControlInt (4), 1);
    EXPECT_FLOAT_EQ (c.getNormalisedControlValue (4), 0.75f);

    // "tuning" is stored and tells nobody.
    observer.calls.clear();
    c.getControlStore().setValue (14, 2.5f);
    EXPECT_EQ ((double) stored ("tuning"), 2.5);
    c.getControlStore().setInt (14, 4);
    EXPECT_EQ ((int) stored ("tuning"), 4);
    EXPECT_TRUE (observer.calls.empty());
}

// The normalisation cases of the control table, applied through the normalised path on a fresh
// patch: what is stored (and as which kind), and the normalised value read back.
TEST_F (CorvellaInterfaceControlsTest, AppliesNormalisedValuesWithTheirRounding)
{
    auto& c = *controller;

    const struct
    {
        int id;
        float v;
        const char* key;
        double stored;
        bool asInt;
        float readBack;
    } cases[] = {
        { 6, 0.5f, "pitch-bend-range", 7, true, 6.0f / 11.0f }, // rint(5.5) = 6, plus 1
        { 6, 0.0f, "pitch-bend-range", 1, true, 0.0f },
        { 6, 1.0f, "pitch-bend-range", 12, true, 1.0f },
        { 4, 0.7f, "velocity-curve", 1, false, 0.75f },
        { 4, 0.0f, "velocity-curve", -2, false, 0.0f },
        { 4, 1.0f, "velocity-curve", 2, false, 1.0f },
        { 7, 0.51f, "after-touch", 1, true, 1.0f },
        { 7, 0.5f, "after-touch", 0, true, 0.0f }, // rint(0.5) = 0
        { 1, 0.8f, "polyphony", 5, true, 0.0f },   // the bass edition reads 0
        { 1, 0.2f, "polyphony", 1, true, 0.0f },
        { 0, -1.0f, "noise-gate", (double) 0.15f, false, 0.15f }, // also in the bass edition
        { 0, 0.25f, "noise-gate", 0.25, false, 0.25f },
        { 8, 0.25f, "legato", 250, true, 0.25f },
        { 9, 0.75f, "instrument-gain", 1.5, false, 0.75f },
        { 13, 2.0f, "master-gain", 4.0, false, 2.0f }, // unclamped
        { 12, 0.5f, "master-sync", 10.0, false, 0.5f },
        { 11, 0.25f, "master-mix", 0.25, false, 0.25f },
        { 2, 0.125f, "velocity-gain", 0.125, false, 0.125f },
        { 3, 0.375f, "velocity-tone", 0.375, false, 0.375f },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.key) + " " + juce::String (k.v));
        juce::String error;
        ASSERT_TRUE (c.restorePatchState (juce::XmlElement ("patch"), error));
        c.setNormalisedControlValue (k.id, -1, k.v);

        const auto value = stored (k.key);
        EXPECT_EQ (writtenAsInt (value), k.asInt);
        EXPECT_FLOAT_EQ ((float) (double) value, (float) k.stored); // as a patch file writes it
        EXPECT_FLOAT_EQ (c.getNormalisedControlValue (k.id), k.readBack);
        EXPECT_TRUE (fixtures::patchDocumentOf (c).getChildWithName ("midilearn").isValid());
    }
}

TEST_F (CorvellaInterfaceControlsTest, ApplyingAControlSetsThePlayer)
{
    auto& c = *controller;
    auto& p = player();
    auto recogniser = juce::ReferenceCountedObjectPtr<FakeRecogniser> (new FakeRecogniser());
    p.setRecognitionProcessor (recogniser.get());

    c.setNormalisedControlValue (0, -1, 0.3f);
    EXPECT_FLOAT_EQ (p.noiseGate.load(), 0.3f);
    EXPECT_FLOAT_EQ (recogniser->noiseGate, 0.3f);

    c.setNormalisedControlValue (2, -1, 0.8f);
    c.setNormalisedControlValue (3, -1, 0.2f);
    c.setNormalisedControlValue (4, -1, 1.0f);
    EXPECT_FLOAT_EQ (p.getVelocityProcessor().gain.load(), 0.8f);
    EXPECT_FLOAT_EQ (p.getVelocityProcessor().tone.load(), 0.2f);
    EXPECT_FLOAT_EQ (p.getVelocityProcessor().curve.load(), 2.0f);

    c.setNormalisedControlValue (6, -1, 4.0f / 11.0f);
    EXPECT_EQ (p.bendRange.load(), 5);
    EXPECT_FALSE (p.bendsEnabled.load()); // off in the bass edition
    EXPECT_EQ (recogniser->pitchBendRange, 5);

    c.setNormalisedControlValue (7, -1, 1.0f);
    EXPECT_TRUE (p.afterTouchEnabled.load());

    EXPECT_EQ (p.getLegatoProcessor(), nullptr);
    c.setNormalisedControlValue (8, -1, 0.2f);
    EXPECT_NE (p.getLegatoProcessor(), nullptr);

    c.setNormalisedControlValue (9, -1, 0.25f);
    c.setNormalisedControlValue (10, -1, 0.75f);
    c.setNormalisedControlValue (11, -1, 0.3f);
    c.setNormalisedControlValue (13, -1, 0.6f);
    c.setNormalisedControlValue (12, -1, 0.25f);
    EXPECT_FLOAT_EQ (p.instrumentGain.getTarget(), 0.5f);
    EXPECT_FLOAT_EQ (p.ampGain.getTarget(), 1.5f);
    EXPECT_FLOAT_EQ (p.masterMix.getTarget(), 0.3f);
    EXPECT_FLOAT_EQ (p.masterGain.getTarget(), 1.2f);
    EXPECT_FLOAT_EQ (p.syncDelayMs.load(), 5.0f);

    // Polyphony sets the player and rebuilds the recogniser in the player's mode.
    p.recognitionMode = RecognitionMode::none;
    c.setNormalisedControlValue (1, -1, 0.2f);
    EXPECT_EQ (p.polyphony, 1);
    c.setNormalisedControlValue (1, -1, 0.8f);
    EXPECT_EQ (p.polyphony, 5);
    EXPECT_EQ (p.getRecognitionProcessor(), nullptr);
}

TEST_F (CorvellaInterfaceControlsTest, TellsAppliedValuesAfterTheirStore)
{
    auto& c = *controller;

    c.setNormalisedControlValue (9, -1, 0.25f);
    EXPECT_EQ (observer.calls, (std::vector<ControlCall> { { "changed", 9, 0.25f }, { "applied", 9, 0.25f } }));

    // The bass edition neither applies nor stores pitch bends: it only tells the applied 0.
    observer.calls.clear();
    c.setNormalisedControlValue (5, -1, 1.0f);
    EXPECT_TRUE (stored ("pitch-bends").isVoid());
    EXPECT_FALSE (player().bendsEnabled.load());
    EXPECT_EQ (observer.calls, (std::vector<ControlCall> { { "applied", 5, 0.0f } }));

    // "tuning" records its controller and does nothing else.
    observer.calls.clear();
    c.setNormalisedControlValue (14, 20, 0.3f);
    EXPECT_EQ ((int) learned ("tuning-cc"), 20);
    EXPECT_TRUE (stored ("tuning").isVoid());
    EXPECT_TRUE (observer.calls.empty());

    // An id outside the table records nothing.
    c.setNormalisedControlValue (99, 21, 0.3f);
    EXPECT_EQ (fixtures::patchDocumentOf (c).getChildWithName ("midilearn").getNumChildren(), 1);
}

TEST_F (CorvellaInterfaceControlsTest, AValueWithinOneMillionthChangesNothingButItsController)
{
    auto& c = *controller;
    c.setNormalisedControlValue (11, -1, 0.5f); // the default: nothing stored
    EXPECT_TRUE (stored ("master-mix").isVoid());

    c.setNormalisedControlValue (11, -1, 0.25f);
    observer.calls.clear();
    const float gainTarget = player().masterMix.getTarget();

    for (float v : { 0.25f, 0.2500009f, 0.2499991f })
    {
        c.setNormalisedControlValue (11, 33, v);
        EXPECT_FLOAT_EQ ((float) (double) stored ("master-mix"), 0.25f);
    }

    EXPECT_TRUE (observer.calls.empty());
    EXPECT_EQ (player().masterMix.getTarget(), gainTarget);
    EXPECT_EQ ((int) learned ("master-mix-cc"), 33);

    // Just over one millionth away, the value is applied.
    c.setNormalisedControlValue (11, -1, 0.250002f);
    EXPECT_EQ (observer.calls.size(), 2u);
}

TEST_F (CorvellaInterfaceControlsTest, NonFiniteValuesAreIgnored)
{
    auto& c = *controller;

    for (float v : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        c.setNormalisedControlValue (13, 7, v);
        c.setNormalisedControlValue (0, -1, v);
    }

    EXPECT_TRUE (stored ("master-gain").isVoid());
    EXPECT_TRUE (stored ("noise-gate").isVoid());
    EXPECT_TRUE (learned ("master-gain-cc").isVoid());
    EXPECT_TRUE (observer.calls.empty());
}

//==============================================================================
TEST_F (CorvellaInterfaceControlsTest, LearnsAControllerAndDrivesTheControlWithIt)
{
    auto& c = *controller;
    EXPECT_EQ (MidiLearn::makeKey ("instrument gain"), "instrument-gain-cc");
    EXPECT_EQ (MidiLearn::makeKey ("Master Gain"), "master-gain-cc");

    c.getMidiLearn().setLearningControl (9);
    controllerMessage (22, 127);
    EXPECT_EQ (c.getMidiLearn().getMap(), (std::map<int, int> { { 22, 9 } }));
    EXPECT_EQ ((int) learned ("instrument-gain-cc"), 22);
    EXPECT_FLOAT_EQ (player().instrumentGain.getTarget(), 2.0f);
    EXPECT_EQ (c.getMidiLearn().getLearningControl(), 16);

    // Afterwards the controller drives the control without learning again.
    controllerMessage (22, 0, 3);
    EXPECT_FLOAT_EQ (player().instrumentGain.getTarget(), 0.0f);
    EXPECT_EQ (c.getMidiLearn().getMap(), (std::map<int, int> { { 22, 9 } }));

    // Relearning controller 22 for another control moves it; the first control's stored
    // assignment stays as it was.
    c.getMidiLearn().setLearningControl (13);
    controllerMessage (22, 127);
    EXPECT_EQ (c.getMidiLearn().getMap(), (std::map<int, int> { { 22, 13 } }));
    EXPECT_EQ ((int) learned ("master-gain-cc"), 22);
    EXPECT_EQ ((int) learned ("instrument-gain-cc"), 22);
    EXPECT_FLOAT_EQ (player().masterGain.getTarget(), 2.0f);

    // Removing the assignment leaves the stored child too.
    c.getMidiLearn().remove (22);
    c.getMidiLearn().remove (-1);
    EXPECT_TRUE (c.getMidiLearn().getMap().empty());
    EXPECT_EQ ((int) learned ("master-gain-cc"), 22);
}

TEST_F (CorvellaInterfaceControlsTest, APatchRoundTripsItsControlsAndMidiLearn)
{
    auto& c = *controller;

    c.setNormalisedControlValue (9, 22, 0.75f);
    c.setNormalisedControlValue (6, 30, 1.0f);
    c.setNormalisedControlValue (8, -1, 0.5f);
    c.getControlStore().setValue (12, 4.0f);
    const auto document = c.createPatchXml();

    // Another patch changes everything.
    juce::String error;
    ASSERT_TRUE (c.restorePatchState (juce::XmlElement ("patch"), error));
    c.setNormalisedControlValue (9, -1, 0.1f);
    c.setNormalisedControlValue (6, -1, 0.0f);
    player().setLegato (0);
    observer.calls.clear();

    ASSERT_TRUE (c.restorePatchState (*document, error));
    for (const auto& child : juce::ValueTree::fromXml (*document))
        EXPECT_TRUE (fixtures::patchDocumentOf (c).getChildWithName (child.getType()).isEquivalentTo (child))
            << child.getType().toString();

    EXPECT_EQ (c.getMidiLearn().getMap(), (std::map<int, int> { { 22, 9 }, { 30, 6 } }));

    // The stored controls reach the player, and the host hears about each of them.
    EXPECT_FLOAT_EQ (player().instrumentGain.getTarget(), 1.5f);
    EXPECT_EQ (player().bendRange.load(), 12);
    EXPECT_NE (player().getLegatoProcessor(), nullptr);
    EXPECT_FLOAT_EQ (player().syncDelayMs.load(), 4.0f);
    EXPECT_EQ (observer.calls.size(), 14u);
    EXPECT_TRUE (std::find (observer.calls.begin(), observer.calls.end(), ControlCall { "changed", 9, 0.75f })
                 != observer.calls.end());

    // Missing controls come back as their defaults, and a bad document changes nothing.
    juce::XmlElement empty ("patch");
    ASSERT_TRUE (c.restorePatchState (empty, error));
    EXPECT_FLOAT_EQ (player().instrumentGain.getTarget(), 1.0f);
    EXPECT_EQ (player().bendRange.load(), 2);
    EXPECT_TRUE (c.getMidiLearn().getMap().empty());

    EXPECT_FALSE (c.restorePatchState (juce::XmlElement ("song"), error));
    EXPECT_TRUE (error.isNotEmpty());
}

TEST_F (CorvellaInterfaceControlsTest, APatchValueThatIsNoFiniteNumberReadsAsTheDefault)
{
    auto& c = *controller;
    auto document = juce::parseXML ("<patch><master-gain value=\"nan\"/><instrument-gain value=\"inf\"/>"
                                    "<amp-gain value=\"1e39\"/><master-mix value=\"-inf\"/>"
                                    "<noise-gate value=\"NaN\"/><master-sync value=\"5\"/></patch>");
    juce::String error;
    ASSERT_TRUE (c.restorePatchState (*document, error));

    // No NaN or infinity reaches the gains or the host: each reads, applies and stores its default.
    const struct
    {
        int id;
        const char* key;
        float value;
        float normalised;
    } cases[] = {
        { 13, "master-gain", 1.0f, 0.5f }, { 9, "instrument-gain", 1.0f, 0.5f }, { 10, "amp-gain", 1.0f, 0.5f },
        { 11, "master-mix", 0.5f, 0.5f },  { 0, "noise-gate", 0.4f, 0.4f },      { 12, "master-sync", 5.0f, 0.25f },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.key);
        EXPECT_FLOAT_EQ (c.getControlValue (k.id), k.value);
        EXPECT_FLOAT_EQ (c.getNormalisedControlValue (k.id), k.normalised);
        EXPECT_FLOAT_EQ ((float) (double) stored (k.key), k.value);
    }

    EXPECT_FLOAT_EQ (player().masterGain.getTarget(), 1.0f);
    EXPECT_FLOAT_EQ (player().instrumentGain.getTarget(), 1.0f);
    EXPECT_FLOAT_EQ (player().ampGain.getTarget(), 1.0f);
    EXPECT_FLOAT_EQ (player().masterMix.getTarget(), 0.5f);
    EXPECT_FLOAT_EQ (player().noiseGate.load(), 0.4f);

    for (const auto& call : observer.calls)
        EXPECT_TRUE (std::isfinite (call.value)) << call.kind << " " << call.id;
}

TEST_F (CorvellaInterfaceControlsTest, ALaterControlTakesAControllerNumberFromAnEarlierOneOnRestore)
{
    auto& c = *controller;
    auto document = juce::parseXML ("<patch><midilearn>"
                                    "<master-gain-cc value=\"5\"/><noise-gate-cc value=\"5\"/>"
                                    "<legato-cc/><nothing-cc value=\"9\"/>"
                                    "</midilearn></patch>");
    juce::String error;
    ASSERT_TRUE (c.restorePatchState (*document, error));

    // Table order: noise gate (0) first, master gain (13) last; a missing value is controller 0.
    EXPECT_EQ (c.getMidiLearn().getMap(), (std::map<int, int> { { 5, 13 }, { 0, 8 } }));
}

//==============================================================================
// Host parameter changes arrive on the host's threads.

TEST_F (CorvellaInterfaceControlsTest, AChangeOffTheMessageThreadReachesThePlayerAtOnceAndTheTreeLater)
{
    auto& c = *controller;
    auto& p = player();
    p.recognitionMode = RecognitionMode::none;

    long allocations = -1;
    float seenOffThread = -1.0f;

    const std::array<int, 9> changedIds { 0, 9, 12, 6, 7, 2, 1, 8, 14 };
    std::vector<float> storedBefore;
    for (const int id : changedIds)
        storedBefore.push_back (c.getControlValue (id));

    std::thread host ([&] {
        AllocationGuard guard;
        c.setNormalisedControlValue (0, -1, 0.3f);
        c.setNormalisedControlValue (9, -1, 0.25f);
        c.setNormalisedControlValue (9, -1, 0.75f); // a second change of the same control
        c.setNormalisedControlValue (12, -1, 0.5f);
        c.setNormalisedControlValue (6, -1, 0.5f);
        c.setNormalisedControlValue (7, -1, 1.0f);
        c.setNormalisedControlValue (2, -1, 0.9f);
        c.setNormalisedControlValue (1, -1, 0.8f);  // polyphony: rebuilt on the message thread
        c.setNormalisedControlValue (8, -1, 0.1f);  // legato: built on the message thread
        c.setNormalisedControlValue (14, 40, 0.5f); // a learn record only
        seenOffThread = c.getNormalisedControlValue (9);
        allocations = guard.allocations();
    });
    host.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_FLOAT_EQ (seenOffThread, 0.75f);

    // The player's settings are there at once.
    EXPECT_FLOAT_EQ (p.noiseGate.load(), 0.3f);
    EXPECT_FLOAT_EQ (p.instrumentGain.getTarget(), 1.5f);
    EXPECT_FLOAT_EQ (p.syncDelayMs.load(), 10.0f);
    EXPECT_EQ (p.bendRange.load(), 7);
    EXPECT_TRUE (p.afterTouchEnabled.load());
    EXPECT_FLOAT_EQ (p.getVelocityProcessor().gain.load(), 0.9f);

    // Nothing else has happened yet: the patch still holds what it held.
    for (size_t i = 0; i < changedIds.size(); ++i)
        EXPECT_EQ (c.getControlValue (changedIds[i]), storedBefore[i]) << changedIds[i];
    EXPECT_TRUE (c.getMidiLearn().getMap().empty());
    EXPECT_TRUE (observer.calls.empty());
    EXPECT_EQ (p.polyphony, 1);
    EXPECT_EQ (p.getLegatoProcessor(), nullptr);

    // The message thread stores, rebuilds and tells on the plug-in's next beat, in the order the
    // changes were made.
    ControllerHeartbeat heartbeat (c);
    heartbeat.tick();
    ASSERT_GE (observer.calls.size(), 18u);
    EXPECT_TRUE (observer.allOnMessageThread);

    const std::vector<ControlCall> expected {
        { "changed", 0, 0.3f },         { "applied", 0, 0.3f },  { "changed", 9, 0.25f },
        { "applied", 9, 0.25f },        { "changed", 9, 0.75f }, { "applied", 9, 0.75f },
        { "changed", 12, 0.5f },        { "applied", 12, 0.5f }, { "changed", 6, 6.0f / 11.0f },
        { "applied", 6, 6.0f / 11.0f }, { "changed", 7, 1.0f },  { "applied", 7, 1.0f },
        { "changed", 2, 0.9f },         { "applied", 2, 0.9f },  { "changed", 1, 0.0f },
        { "applied", 1, 0.0f },         { "changed", 8, 0.1f },  { "applied", 8, 0.1f },
    };
    EXPECT_EQ (observer.calls, expected);

    EXPECT_EQ ((double) stored ("instrument-gain"), 1.5);
    EXPECT_EQ ((int) stored ("pitch-bend-range"), 7);
    EXPECT_EQ ((int) stored ("polyphony"), 5);
    EXPECT_EQ ((int) learned ("tuning-cc"), 40);
    EXPECT_EQ (p.polyphony, 5);
    EXPECT_NE (p.getLegatoProcessor(), nullptr);

    // The later store of the first change did not pull the player back.
    EXPECT_FLOAT_EQ (p.instrumentGain.getTarget(), 1.5f);
}

TEST_F (CorvellaInterfaceControlsTest, ChangesOffTheMessageThreadAreNeverLostWhenTheQueueIsFull)
{
    auto& c = *controller;
    constexpr int changes = ControlStore::pendingCapacity * 3;

    std::thread host ([&] {
        for (int i = 1; i <= changes; ++i)
        {
            c.setNormalisedControlValue (12, -1, (float) i / (float) changes);
            c.setNormalisedControlValue (11, i % 128, (float) (i % 2) * 0.5f + 0.25f);
        }
    });
    host.join();

    // The message thread (a call made on it, here) takes every waiting change first.
    c.setNormalisedControlValue (10, -1, 0.25f);

    EXPECT_EQ ((double) stored ("master-sync"), 20.0);
    EXPECT_EQ ((double) stored ("master-mix"), 0.25);
    EXPECT_EQ ((int) learned ("master-mix-cc"), changes % 128);
    EXPECT_EQ ((double) stored ("amp-gain"), 0.5);
    EXPECT_EQ (observer.calls.back(), (ControlCall { "applied", 10, 0.25f }));
}

TEST_F (CorvellaInterfaceControlsTest, SavingAPatchTakesTheWaitingChangesFirst)
{
    auto& c = *controller;

    std::thread host ([&] { c.setNormalisedControlValue (13, 12, 0.25f); });
    host.join();

    const auto document = c.createPatchXml();
    const auto tree = juce::ValueTree::fromXml (*document);
    EXPECT_EQ ((double) tree.getChildWithName ("master-gain").getProperty ("value"), 0.5);
    EXPECT_EQ ((int) tree.getChildWithName ("midilearn").getChildWithName ("master-gain-cc").getProperty ("value"), 12);
}

TEST_F (CorvellaInterfaceControlsTest, ObserversJoinOnceAndLeave)
{
    auto& c = *controller;
    RecordingControlObserver second;

    c.addControlObserver (&second);
    c.addControlObserver (&second);
    c.getControlStore().setInt (8, 10);
    EXPECT_EQ (second.calls.size(), 1u);

    c.removeControlObserver (&second);
    c.removeControlObserver (&second);
    c.getControlStore().setInt (8, 20);
    EXPECT_EQ (second.calls.size(), 1u);
    EXPECT_EQ (observer.calls.size(), 2u);
}
} // namespace
