// The plug-in processor as a host sees it: the factory's fourteen parameters with their names,
// values, defaults and texts; host parameter changes in both directions without echoes; names,
// programs and channels; wrapper and host names; instance numbers (also in a fresh process); the
// state blob byte for byte and its round trip; the staged start-up tick by tick; states that
// arrive before and after tick 1, from the message thread and from another thread; the
// silent-channel repair; audio blocks through the audio system, the first after a prepare
// noting the render thread's scheduling; and the rack's latency told to the host.

#include "shell/MCPlugin.h"
#include "effects/convolution/ConvolverEffect.h"
#include "effects/convolution/ReverbEffect.h"
#include "engine/TarvexEngine.h"
#include "engine/TarvexPlayer.h"
#include "online/UpdateCheckerThread.h"
#include "platform/RenderThreadScheduling.h"
#include "rack/RackSlots.h"
#include "shell/ControlParameter.h"
#include "shell/WrapperNames.h"

#include "support/AllocationGuard.h"
#include "support/GuiEnvironment.h"
#include "support/MessagePump.h"
#include "support/PatchDocument.h"
#include "support/PluginHost.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sched.h>
#include <thread>
#include <vector>

namespace
{
using Processor = juce::AudioProcessor;

/** Records what the host's wrapper would hear: parameter changes with their index and value, and
    the latencies it was told of. */
class HostListener : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.add (juce::String (index) + " " + juce::String (value, 4));
    }

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            latencies.push_back (processor->getLatencySamples());
    }

    juce::StringArray changes;
    std::vector<int> latencies;
};

/** Notes on which thread each patch change happened. */
class PatchChangeRecorder : public CorvellaInterfaceObserver
{
public:
    void patchChanged() override
    {
        ++changes;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    std::atomic<int> changes { 0 };
    std::atomic<bool> onMessageThread { false };
};

juce::MemoryBlock stateBlobOf (const juce::String& xml)
{
    juce::MemoryBlock blob;
    MCPlugin::writeStateBlob (*juce::parseXML (xml), blob);
    return blob;
}

/** A blob assembled by hand: magic, a length field and whatever text bytes follow. */
juce::MemoryBlock handMadeBlob (juce::uint32 magic, juce::int32 lengthField, const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (lengthField);
    out.write (text.data(), text.size());
    return out.getMemoryBlock();
}
} // namespace

class MCPluginTest : public GuiTest
{
protected:
    ~MCPluginTest() override { plugin.reset(); }

    MCPlugin& make (Processor::WrapperType wrapper = Processor::wrapperType_Undefined)
    {
        plugin = MCPlugin::create (wrapper);
        return *plugin;
    }

    CorvellaInterface& controller() const { return *plugin->getController(); }
    TarvexPlayer& player() const { return *controller().getPlayer(); }
    SettingsFile& settings() const { return *controller().getSettings(); }

    void runTicks (int count)
    {
        for (int i = 0; i < count; ++i)
            plugin->timerCallback();
    }

    /** Writes a patch file holding these controls into the patches folder. */
    void writePatch (const juce::String& name, const juce::String& children)
    {
        ASSERT_TRUE (controller().getPatchLibrary().getFile (name).replaceWithText ("<patch>" + children + "</patch>"));
    }

    /** writePatch(), and the settings name it as the patch tick 1 loads. */
    void writeStartupPatch (const juce::String& name, const juce::String& children)
    {
        writePatch (name, children);
        settings().setValue ("patch", name);
    }

    /** The host hands the plug-in a state blob. */
    void setState (const juce::MemoryBlock& blob)
    {
        plugin->setStateInformation (blob.getData(), (int) blob.getSize());
    }

    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        controller().getLogFile().readLines (lines);
        return lines;
    }

    /** The lines appear in the log in this order (others may come between them). */
    void expectLoggedInOrder (const juce::StringArray& expected) const
    {
        const auto lines = logLines();
        int from = 0;

        for (const auto& line : expected)
        {
            int found = -1;

            for (int i = from; i < lines.size() && found < 0; ++i)
                if (lines[i] == line)
                    found = i;

            EXPECT_GE (found, 0) << "\"" << line << "\" missing after line " << from << " of:\n"
                                 << lines.joinIntoString ("\n");
            if (found >= 0)
                from = found + 1;
        }
    }

    ControlParameter& parameter (int id) const
    {
        auto* p = plugin->getControlParameter (id);
        EXPECT_NE (p, nullptr);
        return *p;
    }

    fixtures::TemporaryHome home;
    std::unique_ptr<MCPlugin> plugin;
};

//==============================================================================
TEST_F (MCPluginTest, TheFactoryGivesTheFourteenControlsAsHostParameters)
{
    make();
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), Controls::numHostParameters);

    // The IDs hosts keep in their projects: fixed, one per control, each a valid LV2 symbol.
    const char* const stableIds[] { "noise_gate",     "polyphony",       "velocity_gain",    "velocity_tone",
                                    "velocity_curve", "pitch_bends",     "pitch_bend_range", "after_touch",
                                    "legato",         "instrument_gain", "amp_gain",         "master_mix",
                                    "master_sync",    "master_gain" };
    static_assert (std::size (stableIds) == (size_t) Controls::numHostParameters);

    for (int id = 0; id < Controls::numHostParameters; ++id)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[id]);
        ASSERT_NE (hosted, nullptr);

        const auto parameterId = hosted->getParameterID();
        EXPECT_EQ (parameterId, juce::String (stableIds[id]));
        EXPECT_TRUE (parameterId.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789")
                     && ! juce::CharacterFunctions::isDigit (parameterId[0]))
            << parameterId;
        EXPECT_EQ (hosted->getParameterIndex(), id);
        EXPECT_EQ (hosted->getName (100), CorvellaInterface::getControlName (id));
        EXPECT_EQ (hosted->getLabel(), juce::String());
        EXPECT_EQ (hosted->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
        EXPECT_FLOAT_EQ (hosted->getValue(), controller().getNormalisedControlValue (id)) << id;
    }

    EXPECT_EQ (parameters[0]->getName (100), "noise gate");
    EXPECT_EQ (parameters[13]->getName (100), "master gain");
}

TEST_F (MCPluginTest, ParameterDefaultsAreTheTablesDefaultsNormalised)
{
    make();

    const std::vector<std::pair<int, float>> defaults {
        { 0, 0.4f },         // noise gate: the bass edition's default
        { 1, 1.0f },         // polyphony 6 in 1 to 6
        { 4, 0.5f },         // velocity curve 0 in -2 to 2
        { 6, 1.0f / 11.0f }, // pitch bend range 2 in 1 to 12
        { 8, 0.0f },         // legato
        { 12, 0.0f },        // master sync
        { 13, 0.5f },        // master gain 1 in 0 to 2
    };

    for (auto [id, expected] : defaults)
        EXPECT_FLOAT_EQ (parameter (id).getDefaultValue(), expected) << id;
}

TEST_F (MCPluginTest, ParameterTextIsTheValuesTextInTheControlsUnits)
{
    make();

    struct Case
    {
        int id;
        float normalised;
        const char* text;
    };

    for (auto c : { Case { 6, 0.5f, "7" }, // rint (5.5) + 1
                    Case { 6, 0.0f, "1" }, Case { 6, 1.0f, "12" }, Case { 4, 1.0f, "2" }, Case { 4, 0.0f, "-2" },
                    Case { 8, 0.25f, "250" }, Case { 13, 0.5f, "1.00" }, Case { 12, 1.0f, "20.00" },
                    Case { 0, 0.4f, "0.40" }, Case { 7, 0.51f, "1" } })
    {
        EXPECT_EQ (parameter (c.id).getText (c.normalised, 100), c.text) << c.id << " at " << c.normalised;
    }

    // Never the control's name, whatever the value.
    for (float value : { 0.0f, 0.3f, 1.0f })
        EXPECT_NE (parameter (0).getText (value, 100), "noise gate");

    EXPECT_FLOAT_EQ (parameter (6).getValueForText ("7"), 6.0f / 11.0f);
    EXPECT_FLOAT_EQ (parameter (13).getValueForText ("1.50"), 0.75f);
    EXPECT_EQ (parameter (13).getText (0.75f, 2), "1.");
}

TEST_F (MCPluginTest, AHostChangeReachesTheControllerAndIsNotToldBack)
{
    make();
    HostListener host;
    plugin->addListener (&host);

    parameter (13).setValue (0.25f); // master gain 0.5
    EXPECT_FLOAT_EQ (controller().getControlValue (13), 0.5f);
    EXPECT_FLOAT_EQ (parameter (13).getValue(), 0.25f);
    EXPECT_TRUE (host.changes.isEmpty()) << host.changes.joinIntoString (", ");

    // The user interface records a change: the host hears it once.
    controller().getControlStore().setValue (13, 1.5f);
    EXPECT_EQ (host.changes, juce::StringArray { "13 0.7500" });
    EXPECT_FLOAT_EQ (parameter (13).getValue(), 0.75f);

    // The host answers with the value it heard: nothing changes and nothing is told.
    parameter (13).setValue (0.75f);
    EXPECT_EQ (host.changes.size(), 1);

    // A rounding control: the host's 0.5 stores a range of 7, which the host hears as 6/11.
    parameter (6).setValue (0.5f);
    EXPECT_EQ (controller().getControlInt (6), 7);
    EXPECT_EQ (host.changes[1], "6 " + juce::String (6.0f / 11.0f, 4));

    plugin->removeListener (&host);
}

TEST_F (MCPluginTest, AVst3HostHearsThePluginsOwnChangesOnlyOnceItHasPreparedIt)
{
    // The start-up patch sets the master gain (1.5) and the legato; a VST3 host may still be
    // setting the instance up while it loads, so it hears them only after its first prepare,
    // from the message thread, with the values the parameters hold then. The other wrappers'
    // hosts hear them at once.
    const auto masterGain = juce::String (Controls::masterGain) + " ";

    const struct
    {
        Processor::WrapperType wrapper;
        bool heardBeforePrepare;
    } cases[] = {
        { Processor::wrapperType_VST3, false },
        { Processor::wrapperType_LV2, true },
        { Processor::wrapperType_Standalone, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (getWrapperTypeName (c.wrapper));
        plugin.reset();
        make (c.wrapper);
        writeStartupPatch ("Loud", "<master-gain value=\"1.5\"/><legato value=\"300\"/>");
        HostListener host;
        plugin->addListener (&host);

        runTicks (2);
        controller().getControlStore().setValue (Controls::masterGain, 0.5f); // then the editor
        fixtures::pumpMessagesFor (50);

        const juce::StringArray before = host.changes;
        EXPECT_EQ (before.joinIntoString (",").contains (masterGain), c.heardBeforePrepare)
            << before.joinIntoString (", ");

        plugin->prepareToPlay (44100.0, 512);
        ASSERT_TRUE (
            fixtures::pumpMessagesUntil ([&] { return host.changes.size() > before.size() || c.heardBeforePrepare; }));
        fixtures::pumpMessagesFor (50);

        if (c.heardBeforePrepare)
        {
            EXPECT_EQ (host.changes, before) << "nothing more at the prepare";
        }
        else
        {
            // Each parameter once, at the value it holds now: the editor's 0.25, not the patch's.
            EXPECT_EQ (host.changes.size(), 2) << host.changes.joinIntoString (", ");
            EXPECT_TRUE (host.changes.contains (masterGain + "0.2500")) << host.changes.joinIntoString (", ");
            EXPECT_FALSE (host.changes.contains (masterGain + "0.7500")) << host.changes.joinIntoString (", ");
            EXPECT_TRUE (host.changes.joinIntoString (",").contains (juce::String (Controls::legato) + " "))
                << host.changes.joinIntoString (", ");

            // A change after the prepare is told at once.
            const auto told = host.changes.size();
            controller().getControlStore().setValue (Controls::masterGain, 1.5f);
            EXPECT_EQ (host.changes.size(), told + 1);
            EXPECT_EQ (host.changes[told], masterGain + "0.7500");
        }

        plugin->removeListener (&host);
        plugin->releaseResources();
    }
}

TEST_F (MCPluginTest, AHostChangeFromAnotherThreadIsStoredOnTheMessageThreadWithoutAnEcho)
{
    make();
    HostListener host;
    plugin->addListener (&host);

    float readOnHostThread = 0.0f;
    std::thread hostThread ([&] {
        parameter (10).setValue (0.75f); // amp gain 1.5
        readOnHostThread = parameter (10).getValue();
    });
    hostThread.join();

    EXPECT_FLOAT_EQ (readOnHostThread, 0.75f);
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([&] { return controller().getControlValue (10) == 1.5f; }));
    EXPECT_FLOAT_EQ (parameter (10).getValue(), 0.75f);
    EXPECT_TRUE (host.changes.isEmpty()) << host.changes.joinIntoString (", ");

    plugin->removeListener (&host);
}

TEST_F (MCPluginTest, AnswersTheHostsQuestions)
{
    make();

    EXPECT_EQ (plugin->getName(), PELVANORE_PRODUCT_NAME);
    EXPECT_EQ (plugin->getNumPrograms(), 1);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
    EXPECT_EQ (plugin->getProgramName (0), ProcessValues::productName);
    EXPECT_EQ (plugin->getProgramName (1), juce::String());
    EXPECT_EQ (plugin->getInputChannelName (0), "1");
    EXPECT_EQ (plugin->getOutputChannelName (1), "2");
    EXPECT_FALSE (plugin->isInputChannelStereoPair (0));
    EXPECT_TRUE (plugin->isOutputChannelStereoPair (0));
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());

    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST (WrapperNames, NameEachPluginFormat)
{
    const std::vector<std::pair<Processor::WrapperType, const char*>> names {
        { Processor::wrapperType_VST3, "VST3" },
        { Processor::wrapperType_LV2, "LV2" },
        { Processor::wrapperType_Standalone, "Standalone" },
        { Processor::wrapperType_VST, "VST" },
        { Processor::wrapperType_AudioUnit, "AudioUnit" },
        { Processor::wrapperType_AudioUnitv3, "AudioUnit" },
        { Processor::wrapperType_AAX, "AAX" },
        { Processor::wrapperType_Unity, "Undefined" },
        { Processor::wrapperType_Undefined, "Undefined" },
    };

    for (auto [type, name] : names)
        EXPECT_EQ (getWrapperTypeName (type), name) << (int) type;
}

TEST (WrapperNames, NameTheKnownHostsAndTheOthersByTheirExecutable)
{
    using Host = juce::PluginHostType;
    const juce::File executable ("/opt/studio/bin/my-daw.bin");

    const std::vector<std::pair<Host::HostType, const char*>> names {
        { Host::AbletonLive8, "Ableton Live" },
        { Host::AbletonLiveGeneric, "Ableton Live" },
        { Host::AppleLogic, "Logic" },
        { Host::CakewalkSonarGeneric, "Sonar" },
        { Host::FruityLoops, "FL Studio" },
        { Host::Reaper, "Reaper" },
        { Host::SteinbergCubase5Bridged, "Cubase " },
        { Host::SteinbergNuendo4, "Nuendo" },
        { Host::SteinbergWavelab7, "WaveLabe" },
        { Host::SteinbergWavelabGeneric, "WaveLabe" },
        { Host::StudioOne, "Studio One" },
        { Host::TracktionGeneric, "Tracktion" },
        { Host::WaveBurner, "WaveBurner" },
        { Host::AbletonLive11, "my-daw.bin" }, // not in the table
        { Host::Ardour, "my-daw.bin" },
        { Host::BitwigStudio, "my-daw.bin" },
        { Host::SteinbergCubase10, "my-daw.bin" },
        { Host::UnknownHost, "my-daw.bin" },
    };

    for (auto [type, name] : names)
        EXPECT_EQ (getHostName (type, executable), name) << (int) type;
}

//==============================================================================
TEST_F (MCPluginTest, InstancesAreNumberedInTheOrderTheyAreMade)
{
    auto first = MCPlugin::create (Processor::wrapperType_VST3);
    auto second = MCPlugin::create (Processor::wrapperType_LV2);

    EXPECT_EQ (second->getInstanceNumber(), first->getInstanceNumber() + 1);
    EXPECT_EQ (second->getInstanceNumber(), MCPlugin::getInstanceCount());
    EXPECT_EQ (first->getWrapperDescription(), "VST3 (" + juce::String (first->getInstanceNumber()) + ")");
    EXPECT_EQ (second->getWrapperDescription(), "LV2 (" + juce::String (second->getInstanceNumber()) + ")");
    EXPECT_EQ (second->getController()->makeInstanceName(),
               juce::String (PELVANORE_PRODUCT_NAME) + " #" + juce::String (second->getInstanceNumber()));
    EXPECT_EQ (ProcessValues::wrapperTypeName, "LV2") << "the newest instance publishes its format";
    EXPECT_EQ (second->getPages().size(), 9u);

    // Numbers of instances open at once are never reused.
    const int last = second->getInstanceNumber();
    first.reset();
    auto third = MCPlugin::create();
    EXPECT_EQ (third->getInstanceNumber(), last + 1);

    // Once none is left (the host unloads the library then), the next one is the first again,
    // whether the library went or had to stay.
    second.reset();
    third.reset();
    auto again = MCPlugin::create();
    EXPECT_EQ (again->getInstanceNumber(), 1);
    EXPECT_TRUE (again->getWrapperDescription().endsWith (" (1)")) << again->getWrapperDescription();
}

namespace
{
constexpr const char* freshProcessVariable = "PELVANORE_FRESH_PROCESS_CHILD";
}

TEST (MCPluginFreshProcess, NumbersTheFirstTwoInstancesOneAndTwo)
{
    if (std::getenv (freshProcessVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of MCPluginTest.TwoInstancesInAFreshProcessAreNumberedOneAndTwo";

    juce::ScopedJuceInitialiser_GUI juce;
    fixtures::TemporaryHome home;

    ASSERT_EQ (MCPlugin::getInstanceCount(), 0);
    auto first = MCPlugin::create (Processor::wrapperType_VST3);
    auto second = MCPlugin::create (Processor::wrapperType_VST3);

    EXPECT_EQ (first->getInstanceNumber(), 1);
    EXPECT_EQ (second->getInstanceNumber(), 2);
    EXPECT_EQ (first->getWrapperDescription(), "VST3 (1)");
    EXPECT_EQ (second->getWrapperDescription(), "VST3 (2)");
    EXPECT_EQ (g_pageTable.size(), 9u);
    EXPECT_EQ (second->getPages(), g_pageTable);
}

TEST_F (MCPluginTest, TwoInstancesInAFreshProcessAreNumberedOneAndTwo)
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    setenv (freshProcessVariable, "1", 1);
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray { program, "--gtest_filter=MCPluginFreshProcess.*" });
    unsetenv (freshProcessVariable);
    ASSERT_TRUE (started);

    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[       OK ] MCPluginFreshProcess.NumbersTheFirstTwoInstancesOneAndTwo")) << output;
}

//==============================================================================
TEST_F (MCPluginTest, TheStateBlobIsMagicLengthOneLineOfXmlAndAZero)
{
    const auto xml =
        juce::parseXML ("<patch>\n  <noise-gate value=\"0.5\"/>\n  <description value=\"a &amp; b\"/>\n</patch>");
    const std::string text = "<patch><noise-gate value=\"0.5\"/><description value=\"a &amp; b\"/></patch>";

    juce::MemoryBlock blob;
    blob.setSize (1000, true); // the old content goes
    MCPlugin::writeStateBlob (*xml, blob);

    std::string expected = "VC2!";
    for (int i = 0; i < 4; ++i)
        expected += (char) ((text.size() >> (8 * i)) & 0xff);
    expected += text;
    expected += '\0';

    ASSERT_EQ (blob.getSize(), expected.size());
    EXPECT_EQ (std::string (static_cast<const char*> (blob.getData()), blob.getSize()), expected);
}

TEST_F (MCPluginTest, ReadingAStateBlobTakesWhatIsThereAndRefusesTheRest)
{
    const std::string patch = "<patch><legato value=\"40\"/></patch>";
    const auto magic = (juce::uint32) MCPlugin::stateMagic;

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool readable;
    };

    auto truncated = handMadeBlob (magic, (int) patch.size(), patch);
    truncated.setSize (8);

    const std::vector<Case> cases {
        { "as written", stateBlobOf (patch), true },
        { "length beyond the blob", handMadeBlob (magic, 1000, patch), true },
        { "length short of a zero byte", handMadeBlob (magic, (int) patch.size(), patch + "garbage"), true },
        { "only the header", truncated, false },
        { "another magic", handMadeBlob (0x21324357, (int) patch.size(), patch), false },
        { "length 0", handMadeBlob (magic, 0, patch), false },
        { "negative length", handMadeBlob (magic, std::numeric_limits<juce::int32>::min(), patch), false },
        { "text starting with a zero byte", handMadeBlob (magic, 10, std::string (1, '\0') + patch), false },
        { "text that is not XML", handMadeBlob (magic, 9, "not xml <"), false },
    };

    for (const auto& c : cases)
    {
        auto tree = MCPlugin::readStateBlob (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (tree != nullptr, c.readable) << c.what;

        if (tree != nullptr)
            EXPECT_EQ (tree->getChildByName ("legato")->getIntAttribute ("value"), 40) << c.what;
    }

    EXPECT_EQ (MCPlugin::readStateBlob (nullptr, 100), nullptr);
}

TEST_F (MCPluginTest, TheStateRoundTripsByteForByte)
{
    make();
    settings().setValue ("patch", "Default"); // tick 1 restores the empty patch
    runTicks (2);
    controller().getControlStore().setValue (Controls::masterMix, 0.25f);
    controller().getControlStore().setInt (Controls::legato, 120);
    controller().setNormalisedControlValue (Controls::ampGain, 21, 0.75f); // learns controller 21

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 9u);
    expectLoggedInOrder ({ "Get Patch", "Get Patch: " + juce::String ((int) saved.getSize()) + " bytes" });

    auto savedTree = MCPlugin::readStateBlob (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedTree, nullptr);
    auto patchWithItsName = controller().createPatchXml();
    patchWithItsName->setAttribute ("name", "Default");
    EXPECT_TRUE (savedTree->isEquivalentTo (patchWithItsName.get(), false));

    // A new instance, as the host loads its project.
    plugin.reset();
    make();
    setState (saved);
    runTicks (2);

    EXPECT_FLOAT_EQ (controller().getControlValue (Controls::masterMix), 0.25f);
    EXPECT_EQ (controller().getControlInt (Controls::legato), 120);
    EXPECT_EQ (controller().getMidiLearn().getMap().at (21), Controls::ampGain);

    juce::MemoryBlock again;
    plugin->getStateInformation (again);
    EXPECT_EQ (again, saved) << std::string ((const char*) again.getData() + 8, again.getSize() - 8) << "\n"
                             << std::string ((const char*) saved.getData() + 8, saved.getSize() - 8);
}

TEST_F (MCPluginTest, AStateKeepsTheNameOfThePatchTheRackCameFromAndARestoreShowsItAgain)
{
    make();
    writeStartupPatch ("Renamed Patch", "<legato value=\"300\"/>");
    runTicks (2);
    ASSERT_EQ (controller().getCurrentPatchName(), "Renamed Patch");

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto savedTree = MCPlugin::readStateBlob (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedTree, nullptr);
    EXPECT_EQ (savedTree->getStringAttribute ("name"), "Renamed Patch");

    // The Standalone starts again with its saved state; the settings' patch plays no part.
    for (const bool beforeTickOne : { true, false })
    {
        SCOPED_TRACE (beforeTickOne ? "state before tick one" : "state after tick one");
        plugin.reset();
        make();
        settings().setValue ("patch", "Default");

        if (beforeTickOne)
        {
            setState (saved);
            runTicks (2);
        }
        else
        {
            runTicks (2);
            setState (saved);
        }

        EXPECT_EQ (controller().getCurrentPatchName(), "Renamed Patch") << "the patch list shows it, Save proposes it";
        EXPECT_EQ (controller().getControlInt (Controls::legato), 300);
        EXPECT_FALSE (fixtures::patchDocumentOf (controller()).hasProperty ("name"))
            << "no patch file written later carries it";
    }

    // An older state names no patch, and a state's name is outside data.
    const struct
    {
        const char* state;
        const char* shown;
    } cases[] = {
        { "<patch><legato value=\"40\"/></patch>", "" },
        { "<patch name=\"Bass/Slap\"><legato value=\"40\"/></patch>", "Bass/Slap" },
        { "<patch name=\"../../outside\"><legato value=\"40\"/></patch>", "" },
        { "<patch name=\"/etc/passwd\"><legato value=\"40\"/></patch>", "" },
        { "<patch name=\"a&#10;b\"><legato value=\"40\"/></patch>", "" },
        { "<patch name=\"\"><legato value=\"40\"/></patch>", "" },
    };

    for (const auto& c : cases)
    {
        setState (stateBlobOf (c.state));
        EXPECT_EQ (controller().getCurrentPatchName(), juce::String (c.shown)) << c.state;
        EXPECT_EQ (controller().getControlInt (Controls::legato), 40) << c.state;
    }

    setState (stateBlobOf ("<patch name=\"" + juce::String::repeatedString ("x", 256) + "\"/>"));
    EXPECT_EQ (controller().getCurrentPatchName(), juce::String()) << "a name longer than 255 characters";

    // A state is named only once a patch is loaded: the empty patch of a state names none.
    juce::MemoryBlock unnamed;
    plugin->getStateInformation (unnamed);
    EXPECT_FALSE (MCPlugin::readStateBlob (unnamed.getData(), (int) unnamed.getSize())->hasAttribute ("name"));
}

TEST_F (MCPluginTest, AStateBeforeTickOneDecidesWhatTickOneRestores)
{
    make();
    writeStartupPatch ("Settings Patch", "<legato value=\"300\"/>");

    const auto state = stateBlobOf ("<patch><legato value=\"40\"/></patch>");
    setState (state);
    EXPECT_TRUE (plugin->isStateWaiting());

    runTicks (1);

    // Still waiting, so a save in the meantime gives the host its own state back.
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    EXPECT_EQ (saved, state);

    runTicks (1);
    EXPECT_FALSE (plugin->isStateWaiting());
    EXPECT_EQ (controller().getControlInt (Controls::legato), 40);
    EXPECT_EQ (controller().getCurrentPatchName(), juce::String());

    const auto lines = logLines();
    EXPECT_TRUE (lines.contains ("Set Patch: " + juce::String ((int) state.getSize()) + " bytes"));
    EXPECT_FALSE (lines.contains ("Load Patch: Settings Patch"));
}

TEST_F (MCPluginTest, AnUnreadableStateLeavesTickOneToTheSettingsPatch)
{
    make();
    writeStartupPatch ("Settings Patch", "<legato value=\"300\"/>");

    const auto good = stateBlobOf ("<patch><legato value=\"40\"/></patch>");
    setState (good);

    // A later state replaces the earlier one, also when it cannot be read.
    for (const auto& bad : { handMadeBlob (MCPlugin::stateMagic, 12, "not a patch"),
                             stateBlobOf ("<preset><legato value=\"40\"/></preset>") })
    {
        setState (bad);
        EXPECT_FALSE (plugin->isStateWaiting());
    }

    runTicks (2);

    EXPECT_EQ (controller().getCurrentPatchName(), "Settings Patch");
    EXPECT_EQ (controller().getControlInt (Controls::legato), 300);
    expectLoggedInOrder (
        { "Error: Could not load patch", "Error: Could not load patch", "Load Patch: Settings Patch" });
}

TEST_F (MCPluginTest, AStateArrivingAfterTickOneIsApplied)
{
    make();
    PatchChangeRecorder recorder;
    runTicks (2);
    controller().addObserver (&recorder);

    const auto state = stateBlobOf ("<patch><legato value=\"40\"/><master-mix value=\"0.125\"/></patch>");
    setState (state);

    EXPECT_EQ (recorder.changes, 1);
    EXPECT_FALSE (plugin->isStateWaiting());
    EXPECT_EQ (controller().getControlInt (Controls::legato), 40);
    EXPECT_FLOAT_EQ (controller().getControlValue (Controls::masterMix), 0.125f);

    controller().removeObserver (&recorder);
}

TEST_F (MCPluginTest, AStateFromAnotherThreadAfterTickOneIsAppliedOnTheMessageThread)
{
    make();
    PatchChangeRecorder recorder;
    runTicks (3);
    controller().addObserver (&recorder);

    const auto state = stateBlobOf ("<patch><legato value=\"40\"/></patch>");
    std::thread hostThread ([&] { setState (state); });
    hostThread.join();

    // Not applied on the host's thread: it waits for the message thread, and a save meanwhile
    // gives it back.
    EXPECT_EQ (recorder.changes, 0);
    EXPECT_TRUE (plugin->isStateWaiting());
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    EXPECT_EQ (saved, state);

    ASSERT_TRUE (fixtures::pumpMessagesUntil ([&] { return recorder.changes > 0; }));
    EXPECT_TRUE (recorder.onMessageThread);
    EXPECT_FALSE (plugin->isStateWaiting());
    EXPECT_EQ (controller().getControlInt (Controls::legato), 40);

    controller().removeObserver (&recorder);
}

TEST_F (MCPluginTest, StatesFromSeveralThreadsLeaveTheLastOneApplied)
{
    make();
    runTicks (2);

    std::vector<juce::MemoryBlock> states;
    for (int legato = 1; legato <= 50; ++legato)
        states.push_back (stateBlobOf ("<patch><legato value=\"" + juce::String (legato) + "\"/></patch>"));

    std::thread first ([&] {
        for (int i = 0; i < 25; ++i)
            setState (states[(size_t) i]);
    });
    std::thread second ([&] {
        for (int i = 25; i < 49; ++i)
            setState (states[(size_t) i]);
    });

    // Meanwhile the message thread takes whatever arrives.
    fixtures::pumpMessagesFor (50);
    first.join();
    second.join();

    setState (states.back());
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([&] { return ! plugin->isStateWaiting(); }));
    EXPECT_EQ (controller().getControlInt (Controls::legato), 50);
}

TEST_F (MCPluginTest, WhileAStateWaitsTheParametersAnswerTheValuesItsRestoreGives)
{
    make();

    // Values of every kind: floats, ints, values out of range, text that is no number, a curve
    // stored as a double, a negative noise gate (the built-in default), and controls left out.
    const auto state = stateBlobOf ("<patch><noise-gate value=\"-1\"/><polyphony value=\"3\"/>"
                                    "<velocity-gain value=\"0.3\"/><velocity-curve value=\"1.7\"/>"
                                    "<pitch-bends value=\"1\"/><pitch-bend-range value=\"40\"/>"
                                    "<legato value=\"300.6\"/><instrument-gain value=\"nonsense\"/>"
                                    "<amp-gain value=\"7\"/><master-sync value=\"12.5\"/>"
                                    "<master-gain value=\"1.5\"/></patch>");
    setState (state);

    std::vector<float> answered;
    for (int id = 0; id < Controls::numHostParameters; ++id)
        answered.push_back (parameter (id).getValue());

    runTicks (2);

    for (int id = 0; id < Controls::numHostParameters; ++id)
        EXPECT_FLOAT_EQ (answered[(size_t) id], parameter (id).getValue()) << Controls::getParameterId (id);

    // Once it is restored, the parameters follow the controls again.
    controller().getControlStore().setValue (Controls::masterGain, 0.5f);
    EXPECT_FLOAT_EQ (parameter (Controls::masterGain).getValue(), 0.25f);
}

TEST_F (MCPluginTest, RestoringAStateTellsTheHostNothingItDoesNotKnow)
{
    const auto state = stateBlobOf ("<patch><legato value=\"300\"/><master-gain value=\"1.5\"/>"
                                    "<velocity-gain value=\"0.3\"/></patch>");
    const auto legato = juce::String (Controls::legato) + " ";
    const auto masterGain = juce::String (Controls::masterGain) + " 0.7500";
    const auto velocityGain = juce::String (Controls::velocityGain) + " 0.3000";

    // A VST3 host reads the parameters back once it has handed the state: the restore is no news
    // to it. An LV2 host hears the values that changed, the others not: the state's three, and
    // after tick one also the two the start-up's patch ("Rhodes") had set otherwise.
    const struct
    {
        Processor::WrapperType wrapper;
        bool stateBeforeTickOne;
        int heard;
    } cases[] = {
        { Processor::wrapperType_VST3, true, 0 },
        { Processor::wrapperType_VST3, false, 0 },
        { Processor::wrapperType_LV2, true, 3 },
        { Processor::wrapperType_LV2, false, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wrapper == Processor::wrapperType_VST3 ? "VST3" : "LV2")
                      + (c.stateBeforeTickOne ? ", the state before tick one" : ", the state after tick one"));
        plugin.reset();
        make (c.wrapper);
        plugin->prepareToPlay (44100.0, 512); // set up as a host sets it up: a VST3 host hears edits from then on
        HostListener host;
        plugin->addListener (&host);

        if (! c.stateBeforeTickOne)
        {
            runTicks (2);
            host.changes.clear(); // the start-up patch's values
        }

        // The host hands the state on a thread of its own.
        std::thread hostThread ([&] { setState (state); });
        hostThread.join();
        runTicks (c.stateBeforeTickOne ? 2 : 0);
        ASSERT_TRUE (fixtures::pumpMessagesUntil ([&] { return ! plugin->isStateWaiting(); }));
        ASSERT_EQ (controller().getControlInt (Controls::legato), 300);

        EXPECT_EQ (host.changes.size(), c.heard) << host.changes.joinIntoString (", ");

        if (c.heard > 0)
        {
            EXPECT_TRUE (host.changes.joinIntoString (",").contains (legato)) << host.changes.joinIntoString (", ");
            EXPECT_TRUE (host.changes.contains (masterGain)) << host.changes.joinIntoString (", ");
            EXPECT_TRUE (host.changes.contains (velocityGain)) << host.changes.joinIntoString (", ");
        }

        // A change that follows the restore is news.
        host.changes.clear();
        controller().getControlStore().setValue (Controls::masterGain, 0.5f);
        EXPECT_EQ (host.changes, juce::StringArray (juce::String (Controls::masterGain) + " 0.2500"));

        plugin->removeListener (&host);
    }
}

//==============================================================================
TEST_F (MCPluginTest, TheStartUpRunsOneStepATickAndStopsOnTheFourthCallback)
{
    make();
    writeStartupPatch ("Bass Patch", "<legato value=\"250\"/>");
    settings().setValue ("inputgain", "0.8"); // as a user writes it

    EXPECT_TRUE (plugin->isTimerRunning());
    EXPECT_EQ (plugin->getTimerInterval(), 1000);
    EXPECT_TRUE (controller().getAudioSystem()->midiOutputOff);
    EXPECT_EQ (player().recognitionMode, RecognitionMode::none);

    runTicks (1);
    EXPECT_FLOAT_EQ (player().inputGain, 0.8f);
    EXPECT_EQ (settings().getValue ("inputgain"), "0.8") << "saved back as it was written";
    EXPECT_FALSE (controller().getAudioSystem()->midiOutputOff);
    EXPECT_FALSE (settings().containsKey ("midioutput")); // a host that takes MIDI opens no port
    EXPECT_EQ (controller().getCurrentPatchName(), juce::String());

    runTicks (1);
    EXPECT_EQ (controller().getCurrentPatchName(), "Bass Patch");
    EXPECT_EQ (controller().getControlInt (Controls::legato), 250);
    EXPECT_EQ (player().recognitionMode, RecognitionMode::none);

    runTicks (1);
    EXPECT_EQ (player().recognitionMode, ProcessValues::bassEdition ? RecognitionMode::bass : RecognitionMode::guitar);
    EXPECT_TRUE (plugin->isTimerRunning());

    runTicks (1);
    EXPECT_FALSE (plugin->isTimerRunning());
    EXPECT_EQ (plugin->getStartupTick(), 4);

    expectLoggedInOrder ({ "initializing midi output", "Discover available MIDI Machines", "Rebuild known plugins",
                           "Load Patch: Bass Patch", "<<" });
}

TEST_F (MCPluginTest, TickOneFallsBackToTheDefaultPatchName)
{
    make();
    settings().setValue ("patch", "Gone Missing");
    runTicks (2);

    expectLoggedInOrder ({ "Load Patch: Gone Missing", "Load Patch: " + controller().getDefaultPatchName() });
}

TEST_F (MCPluginTest, WhenNoPatchCanBeReadThePlayerRunsWithTheControlsValues)
{
    // The default patch is built in and always loads: the start-up runs without a patch only
    // after a start that ended while it loaded its patch.
    make();
    ASSERT_TRUE (home.getMakerFolder()
                     .getChildFile (PELVANORE_PRODUCT_NAME ".0123.patch-loading")
                     .replaceWithText (controller().getDefaultPatchName()));
    auto& velocity = player().getVelocityProcessor();
    const float controlTone = controller().getControlValue (Controls::velocityTone);
    ASSERT_NE (velocity.tone.load(), controlTone) << "the player must start with another tone for this test";

    runTicks (2);

    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("this start uses the empty patch"));
    EXPECT_FLOAT_EQ (velocity.tone.load(), controlTone);
    EXPECT_FLOAT_EQ (velocity.gain.load(), controller().getControlValue (Controls::velocityGain));
    EXPECT_EQ (controller().getCurrentPatchName(), juce::String());
}

TEST_F (MCPluginTest, AStateAskedForBeforeTickOneLeavesTickOneThePatchOfTheSettings)
{
    make();
    writeStartupPatch ("Bass Patch", "<legato value=\"250\"/>");

    // Hosts ask for the state as soon as the instance exists.
    juce::MemoryBlock early;
    plugin->getStateInformation (early);
    EXPECT_EQ (settings().getValue ("patch"), "Bass Patch");

    runTicks (2);
    EXPECT_EQ (controller().getCurrentPatchName(), "Bass Patch");
    EXPECT_EQ (controller().getControlInt (Controls::legato), 250);

    // Afterwards a save records the patch in place, as before.
    ASSERT_TRUE (controller().createPatch ("Renamed", true));
    juce::String error;
    ASSERT_TRUE (controller().loadPatch ("Renamed", error));
    juce::MemoryBlock later;
    plugin->getStateInformation (later);
    EXPECT_EQ (settings().getValue ("patch"), "Renamed");
}

TEST_F (MCPluginTest, AStateAskedForBeforeTickOneInAFreshInstallNamesNoPatch)
{
    make();
    settings().removeValue ("patch");

    juce::MemoryBlock early;
    plugin->getStateInformation (early);
    EXPECT_FALSE (settings().containsKey ("patch"));

    runTicks (2);
    expectLoggedInOrder ({ "Get Patch", "Load Patch: " + controller().getDefaultPatchName() });
}

TEST_F (MCPluginTest, TheUpdateCheckerIsMadeButNotStarted)
{
    make();
    ASSERT_NE (plugin->getUpdateChecker(), nullptr);
    EXPECT_EQ (plugin->getUpdateChecker()->getThreadName(), "UpdateChecker");
    EXPECT_FALSE (plugin->getUpdateChecker()->isThreadRunning());
    EXPECT_EQ (plugin->getUpdateChecker()->getProductName(), ProcessValues::productName);
}

TEST_F (MCPluginTest, TheStyleIsFilledAfterTheController)
{
    make();
    EXPECT_EQ (controller().getStyle(), &plugin->getStyle());
    EXPECT_NE (plugin->getStyle().palette[0], juce::Colour());
    EXPECT_EQ (plugin->getStyle().unitSize, 25);
}

//==============================================================================
TEST (MCPluginChannelRepair, CopiesASignalOnOneOfTheFirstTwoChannelsIntoTheOther)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        float left, right;
        float expectedLeft, expectedRight;
    };

    for (auto c : { Case { "left only", 0.5f, 0.0f, 0.5f, 0.5f }, Case { "right only", 0.0f, -0.25f, -0.25f, -0.25f },
                    Case { "neither", 0.0f, 0.0f, 0.0f, 0.0f }, Case { "both", 0.5f, 0.25f, 0.5f, 0.25f },
                    Case { "NaN on the left", nan, 0.0f, nan, nan } })
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        buffer.setSample (0, 10, c.left);
        buffer.setSample (1, 10, c.right);

        MCPlugin::repairSilentChannel (buffer);

        const auto same = [] (float a, float b) { return (std::isnan (a) && std::isnan (b)) || a == b; };
        EXPECT_TRUE (same (buffer.getSample (0, 10), c.expectedLeft)) << c.what;
        EXPECT_TRUE (same (buffer.getSample (1, 10), c.expectedRight)) << c.what;
    }
}

TEST (MCPluginChannelRepair, LeavesBuffersItCannotRepairAlone)
{
    // A buffer marked clear is not looked at, whatever its memory holds.
    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    float* channels[] = { left.data(), right.data() };
    juce::AudioBuffer<float> marked (channels, 2, 64);
    marked.clear();
    left[3] = 1.0f;
    MCPlugin::repairSilentChannel (marked);
    EXPECT_EQ (right[3], 0.0f);

    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    mono.setSample (0, 3, 1.0f);
    MCPlugin::repairSilentChannel (mono);
    EXPECT_EQ (mono.getSample (0, 3), 1.0f);

    juce::AudioBuffer<float> empty (2, 0);
    MCPlugin::repairSilentChannel (empty);
    EXPECT_EQ (empty.getNumSamples(), 0);
}

TEST_F (MCPluginTest, ABlockRunsThroughTheAudioSystemWithTheRepairedInput)
{
    make();
    plugin->prepareToPlay (48000.0, 512);
    runTicks (1);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    for (int i = 0; i < 512; ++i)
        buffer.setSample (1, i, 0.5f * std::sin ((float) i * 0.1f)); // a signal on the right only

    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    EXPECT_EQ (player().getSamplePosition(), 512);
    EXPECT_GT (player().inputPeak.load(), 0.0f);
    EXPECT_EQ (controller().getAudioSystem()->numInputChannels.load(), 2);

    // The empty rack's chain: no guitar module, no instrument, so the mix is silent.
    EXPECT_EQ (buffer.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 512), 0.0f);
}

TEST_F (MCPluginTest, BlocksUpToThePreparedLengthDoNotAllocate)
{
    make();
    plugin->prepareToPlay (44100.0, 512);
    runTicks (1);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    buffer.clear();
    plugin->processBlock (buffer, midi);

    for (int length : { 512, 256, 100, 512, 1 })
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, length);
        block.clear();
        block.setSample (0, 0, 0.25f);
        EXPECT_NO_HEAP_TRAFFIC (plugin->processBlock (block, midi));
        EXPECT_EQ (controller().getAudioSystem()->blockSize.load(), length);
    }
}

TEST_F (MCPluginTest, TheFirstBlockAfterAPrepareNotesTheThreadThatRendersIt)
{
    // The workers the render thread waits for follow the scheduling noted here.
    make();
    const ThreadScheduling elsewhere { SCHED_FIFO, 5 }; // as if another instance's thread had been noted
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;

    RenderThreadScheduling::note (elsewhere);
    plugin->prepareToPlay (44100.0, 256);
    plugin->processBlock (buffer, midi);
    EXPECT_TRUE (RenderThreadScheduling::getRenderThread() == RenderThreadScheduling::ofCallingThread())
        << "the first block after the prepare noted no thread";

    RenderThreadScheduling::note (elsewhere);
    plugin->processBlock (buffer, midi);
    EXPECT_TRUE (RenderThreadScheduling::getRenderThread() == elsewhere) << "a later block noted its thread again";

    RenderThreadScheduling::note ({});
}

// Whether the host renders offline is each instance's own: an instance the host bounces waits for
// its convolvers' far-tail jobs (up to ConvolverProcessor::offlineTailWaitMs), while another
// instance of the process plays live and never waits longer than a fraction of its block, also
// with modules it takes later and after the offline one has gone.
TEST_F (MCPluginTest, AnOfflineRenderIsTheInstancesOwn)
{
    auto offline = std::make_unique<fixtures::PluginHost>();
    fixtures::PluginHost live;

    // The longest a block of the instance waits for a late far-tail job of the module in the slot.
    const auto waitOf = [] (fixtures::PluginHost& instance, const char* key) {
        const auto module = instance.controller().getPlayer()->getRackSlot (RackSlots::find (key)->slot).getInstance();
        ConvolverProcessor* processor = nullptr;
        if (auto* reverb = dynamic_cast<ReverbEffect*> (module.get()))
            processor = reverb->getProcessor();
        if (auto* cabinet = dynamic_cast<ConvolverEffect*> (module.get()))
            processor = cabinet->getProcessor();
        return processor != nullptr ? processor->getTailWaitLimit() : -1;
    };

    const auto load = [] (fixtures::PluginHost& instance, const char* key, const char* name) {
        EXPECT_EQ (instance.controller().loadModuleIntoSlot (RackSlots::find (key)->slot, name, {}), "") << name;
    };

    for (auto* instance : { offline.get(), &live })
    {
        instance->runStartUp();
        load (*instance, "reverb", "Reverb");
        load (*instance, "amp-cabinet", "Cabinet 1 (1_1801053456648607582)");
    }

    // Live, a fraction of the block the modules are prepared for.
    const int liveWaitMs = waitOf (live, "reverb");
    EXPECT_GT (liveWaitMs, 0);
    EXPECT_LT (liveWaitMs, 100);
    EXPECT_EQ (waitOf (*offline, "reverb"), liveWaitMs);
    EXPECT_EQ (waitOf (live, "amp-cabinet"), liveWaitMs);

    (*offline)->setNonRealtime (true);
    EXPECT_EQ (waitOf (*offline, "reverb"), ConvolverProcessor::offlineTailWaitMs);
    EXPECT_EQ (waitOf (*offline, "amp-cabinet"), ConvolverProcessor::offlineTailWaitMs);
    EXPECT_EQ (waitOf (live, "reverb"), liveWaitMs) << "the live instance waits as live";
    EXPECT_EQ (waitOf (live, "amp-cabinet"), liveWaitMs);

    // Modules taken later follow their own instance's mode.
    load (live, "reverb", "Reverb");
    load (*offline, "amp-cabinet", "Cabinet 2 (1_1681741292344781854)");
    EXPECT_EQ (waitOf (live, "reverb"), liveWaitMs);
    EXPECT_EQ (waitOf (*offline, "amp-cabinet"), ConvolverProcessor::offlineTailWaitMs);

    offline.reset();
    EXPECT_EQ (waitOf (live, "reverb"), liveWaitMs) << "after the offline instance has gone";

    // A host may say so on its render thread (JACK's freewheel through LV2).
    EXPECT_NO_HEAP_TRAFFIC (live->setNonRealtime (true));
    EXPECT_EQ (waitOf (live, "reverb"), ConvolverProcessor::offlineTailWaitMs);
    EXPECT_NO_HEAP_TRAFFIC (live->setNonRealtime (false));
    EXPECT_EQ (waitOf (live, "reverb"), liveWaitMs);
}

TEST_F (MCPluginTest, TheHostIsToldTheRacksLatencyAtEachPrepareAndWhenItChanges)
{
    // A dry guitar (through the "Direct" stomp effect) that waits 10 ms for its instrument.
    make();
    writeStartupPatch ("Sync", "<stomp-effect-64 value=\"Direct\"/><stomp-effect-32 value=\"Direct\"/>"
                               "<instrument-64 value=\"MDA E-Piano\"/><instrument-32 value=\"MDA E-Piano\"/>"
                               "<master-sync value=\"10\"/>");
    HostListener host;
    plugin->addListener (&host);

    plugin->prepareToPlay (48000.0, 256);
    EXPECT_EQ (plugin->getLatencySamples(), 0) << "the empty rack before the start-up's restore";

    runTicks (2);
    plugin->getHeartbeat().tick();
    EXPECT_EQ (plugin->getLatencySamples(), 480) << "the restored patch's 10 ms at 48 kHz";

    controller().setNormalisedControlValue (Controls::masterSync, -1, 1.0f); // 20 ms
    plugin->getHeartbeat().tick();
    EXPECT_EQ (plugin->getLatencySamples(), 960);

    plugin->prepareToPlay (44100.0, 256);
    EXPECT_EQ (plugin->getLatencySamples(), 882) << "a new rate, at once";

    EXPECT_EQ (host.latencies, (std::vector<int> { 480, 960, 882 }));
    plugin->removeListener (&host);
}

TEST_F (MCPluginTest, AnEmptyBlockStillRunsTheAudioSystem)
{
    make();
    plugin->prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
    plugin->processBlock (buffer, midi);

    // The host's MIDI was taken in and replaced by what the plug-in sends (nothing yet).
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (controller().getAudioSystem()->blockSize.load(), 0);
}

TEST_F (MCPluginTest, TheStandaloneSendsItsMidiOnlyToTheDevice)
{
    for (auto wrapper : { Processor::wrapperType_VST3, Processor::wrapperType_Standalone })
    {
        make (wrapper);
        plugin->prepareToPlay (44100.0, 256);
        plugin->getController()->getAudioSystem()->midiOutputOff = false;

        controller().sendNote (45, 90);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);

        EXPECT_EQ (midi.isEmpty(), wrapper == Processor::wrapperType_Standalone) << getWrapperTypeName (wrapper);
        plugin.reset();
    }
}

TEST_F (MCPluginTest, PrepareStoresTheRoundedRateAndReleasesAnEarlierPrepare)
{
    make();
    auto& audioSystem = *controller().getAudioSystem();
    auto& engine = *controller().getEngine();

    plugin->prepareToPlay (44099.6, 256);
    EXPECT_EQ (audioSystem.sampleRate.load(), 44100);
    EXPECT_EQ (audioSystem.blockSize.load(), 256);
    EXPECT_EQ (engine.sampleRate.load(), 44100);

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (audioSystem.sampleRate.load(), 48000);
    EXPECT_EQ (engine.sampleRate.load(), 48000);
    EXPECT_EQ (engine.blockSize.load(), 512);

    // A rate that rounds to 0 is stored and prepares nothing.
    plugin->prepareToPlay (0.4, 128);
    EXPECT_EQ (audioSystem.sampleRate.load(), 0);
    EXPECT_EQ (audioSystem.blockSize.load(), 128);
    EXPECT_EQ (engine.blockSize.load(), 512);

    plugin->releaseResources();
    EXPECT_EQ (audioSystem.sampleRate.load(), 0);
    EXPECT_EQ (audioSystem.blockSize.load(), 0);

    expectLoggedInOrder ({ "Info: TarvexEngine processing 44100 256", "Info: TarvexEngine processing 48000 512" });
    EXPECT_FALSE (logLines().contains ("Info: TarvexEngine processing 0 128"));
}
