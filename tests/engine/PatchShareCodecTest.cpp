// Share codes in the whole plug-in processor: the example code of an empty rack read and written
// exactly, a rack of an amp, a delay and a built-in cabinet carried into a fresh plug-in, the
// received text loaded by the controller's update as a new patch that never replaces one of the
// same name, gains and legato beyond what 7 bits hold, and bad codes that change nothing (rack,
// controls, patches, patch name) and say why.

#include "engine/PatchShareCodec.h"
#include "effects/convolution/ConvolverEffect.h"
#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "rack/PluginDisplayName.h"
#include "rack/RackSlots.h"
#include "shell/MCPlugin.h"
#include "support/GuiEnvironment.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Both constants hold the same body: encode must give the whole text, while decode is handed the
// body alone. A change to one has to be made in the other as well.
const char* const exampleText = "[Corvella:Default AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw==]";
const char* const exampleBody = "AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwmkw==";

constexpr int ampSlot = 8;
constexpr int cabinetSlot = 10;
constexpr int masterEffectSlot = 11;

// Counts and texts pile up from the moment the observer is added, so a test that wants the outcome
// of a single step clears them first. Only warnings are kept from the log: an empty list says
// nothing about messages logged at another level.
class RecordingObserver : public CorvellaInterfaceObserver
{
public:
    void patchChanged() override { ++changes; }
    void showMessage (const juce::String& text) override { messages.add (text); }
    void logMessage (LogLevel level, const juce::String& text) override
    {
        if (level == LogLevel::warning)
            warnings.add (text);
    }

    int changes = 0;
    juce::StringArray warnings;
    juce::StringArray messages; // shown to the user
};

/** A plug-in as a host runs it: prepared, its start-up done, one block played. */
class RunningPlugin
{
public:
    RunningPlugin()
        : plugin (MCPlugin::create (juce::AudioProcessor::wrapperType_VST3))
    {
        plugin->prepareToPlay (rate, blockSize);

        // The start-up work hangs on a timer, so its callback is called by hand until it stops the
        // timer itself. A start-up that never stopped its timer would loop here for good.
        while (plugin->isTimerRunning())
            plugin->timerCallback();

        // The observer joins only after the start-up, so whatever the start-up patch reports is
        // not counted. Tests that expect exactly one change without clearing the count first rely
        // on this order.
        controller().addObserver (&observer);
        play (1, 0.0f);
    }

    ~RunningPlugin()
    {
        // The observer is declared after the plug-in and so is destroyed before it. Without this
        // call the controller would still hold a pointer to a dead observer while the plug-in is
        // torn down.
        controller().removeObserver (&observer);
        plugin->releaseResources();
    }

    CorvellaInterface& controller() { return *plugin->getController(); }
    TarvexPlayer& player() { return *controller().getPlayer(); }
    VSTHostProcessor::Ptr module (int slot) { return player().getRackSlot (slot).getInstance(); }

    juce::String nameIn (int slot)
    {
        const auto m = module (slot);
        // An empty slot gives an empty name, so a comparison with a module's name fails as a test
        // instead of reading through a null pointer.
        if (m == nullptr)
            return {};
        juce::PluginDescription description;
        m->fillPluginDescription (description);
        return pluginDisplayName (description);
    }

    juce::String encode()
    {
        juce::String text;
        // A failed encode is recorded but does not stop the test; the caller then goes on with
        // whatever the text holds.
        EXPECT_TRUE (PatchShareCodec (controller()).encode (text));
        return text;
    }

    /** Empties the rack (whatever the start-up patch put there) with the example code. */
    void emptyRack() { ASSERT_TRUE (PatchShareCodec (controller()).decode (exampleBody).wasOk()); }

    /** Hands the text to the controller as a received share text and runs one update. */
    void receive (const juce::String& text)
    {
        // The controller refuses a text while another one waits, so this needs an empty queue. The
        // assertion leaves only this function, not the calling test, and the update is then
        // skipped.
        ASSERT_TRUE (controller().receiveShareText (text));
        controller().update();
    }

    /** Plays blocks of a 110 Hz sine at the level; the output's peak. */
    float play (int blocks, float level)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        float peak = 0.0f;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // phase0 counts the samples of all earlier blocks and calls, so the sine runs on
                // without a jump. One block covers 110 * 256 / 48000, about 0.59 of a cycle;
                // restarting at zero for each block would put a click at every block edge.
                const auto phase = 2.0 * juce::MathConstants<double>::pi * 110.0 * (phase0 + i) / rate;
                audio.setSample (0, i, level * (float) std::sin (phase));
                audio.setSample (1, i, audio.getSample (0, i));
            }

            phase0 += blockSize;
            midi.clear();
            // The block is processed in place: the buffer holds the input before this call and the
            // output after it, so it is filled anew for each block.
            plugin->processBlock (audio, midi);

            for (int c = 0; c < audio.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = audio.getSample (c, i);
                    // A NaN has to be caught by hand, since std::max (peak, NaN) returns peak and
                    // would hide it. The NaN returned here fails the callers' "greater than"
                    // checks, because each comparison with it is false.
                    if (! std::isfinite (x))
                        return std::numeric_limits<float>::quiet_NaN();
                    peak = std::max (peak, std::abs (x));
                }
        }

        return peak;
    }

    std::unique_ptr<MCPlugin> plugin;
    RecordingObserver observer;
    long phase0 = 0;
};

/** The body of a share text. */
juce::String bodyOf (const juce::String& text)
{
    juce::String name, body;
    EXPECT_TRUE (ShareCode::splitText (text, name, body).wasOk()) << text;
    return body;
}

/** The value list of a share text. */
std::vector<int> valuesOf (const juce::String& text)
{
    // Reading the body into Contents and listing it again gives the flat order the tests index:
    // the version, the group count, the groups, then the controls.
    ShareCode::Contents contents;
    EXPECT_TRUE (ShareCode::readBody (bodyOf (text), contents).wasOk()) << text;
    return contents.toValues();
}

/** What a bad code must leave as it was. */
struct Snapshot
{
    // The modules are kept as bare pointers, only to be compared. A slot refilled with a new
    // module of the same kind therefore counts as a change, even if it would sound the same.
    explicit Snapshot (RunningPlugin& p)
    {
        for (int slot = 0; slot < numProcessedSlots; ++slot)
            modules.push_back (p.module (slot).get());
        for (int id = 0; id < Controls::numControls; ++id)
            controls.push_back (p.controller().getControlValue (id));
        patchName = p.controller().getCurrentPatchName();
        patches = p.controller().getPatchFiles (true);
    }

    bool operator== (const Snapshot& other) const
    {
        // The control values are compared exactly, without a tolerance: a refused code must not
        // write them at all, so not even a rounding difference is allowed.
        return modules == other.modules && controls == other.controls && patchName == other.patchName
               && patches == other.patches;
    }

    std::vector<VSTHostProcessor*> modules;
    std::vector<float> controls;
    juce::String patchName;
    juce::StringArray patches;
};

class PatchShareCodecTest : public GuiTest
{
protected:
    // As a member of the fixture, the home exists before a test body makes its plug-in and goes
    // only after that plug-in is destroyed.
    fixtures::TemporaryHome home;
};
} // namespace

//==============================================================================
TEST_F (PatchShareCodecTest, TheExampleCodeOfAnEmptyRackDecodesAndEncodesExactly)
{
    RunningPlugin plugin;
    auto& controller = plugin.controller();
    // Two slots are filled first, so that the empty rack found below is the work of the steps in
    // between and not just how the plug-in started.
    ASSERT_EQ (controller.loadModuleIntoSlot (ampSlot, "Tube Amp", {}), "");
    ASSERT_EQ (controller.loadModuleIntoSlot (0, "Sustain", {}), "");

    juce::String error;
    ASSERT_TRUE (controller.loadPatch ("Default", error)) << error;
    ASSERT_TRUE (PatchShareCodec (controller).decode (exampleBody).wasOk());

    for (int slot = 0; slot < numProcessedSlots; ++slot)
        EXPECT_EQ (plugin.module (slot), nullptr) << "slot " << slot;

    // The whole text is compared here, name included: it matches only because "Default" is the
    // patch loaded last. Tests with other patch names compare the bodies.
    EXPECT_EQ (plugin.encode(), exampleText);

    // Received as a text, the code becomes a patch; "Default" is the program's own.
    plugin.observer.changes = 0;
    plugin.receive (exampleText);
    EXPECT_EQ (controller.getCurrentPatchName(), "Default (2)");
    EXPECT_TRUE (controller.getPatchLibrary().getFile ("Default (2)").existsAsFile());
    EXPECT_EQ (plugin.observer.changes, 1);
    EXPECT_TRUE (plugin.observer.warnings.isEmpty()) << plugin.observer.warnings.joinIntoString ("\n");
}

TEST_F (PatchShareCodecTest, ARackOfAnAmpADelayAndABuiltInCabinetRoundTripsThroughAFreshPlugin)
{
    // These three outlive the first plug-in and are all that the second one is checked against.
    juce::String text;
    std::map<int, std::vector<int>> percentages; // the parameters of each slot, in hundredths
    std::vector<float> controls;

    {
        // The first plug-in gets a home of its own, declared before it so that it outlives it. The
        // second plug-in then works from the fixture's home and can take the rack only from the
        // text.
        fixtures::TemporaryHome firstHome;
        RunningPlugin first;
        first.emptyRack();
        auto& controller = first.controller();
        ASSERT_EQ (controller.loadModuleIntoSlot (ampSlot, "Tube Amp", {}), "");
        ASSERT_EQ (controller.loadModuleIntoSlot (masterEffectSlot, "Delay", {}), "");
        ASSERT_EQ (controller.loadModuleIntoSlot (cabinetSlot, "Cabinet 1", {}), "");

        for (const int slot : { ampSlot, masterEffectSlot })
        {
            auto module = first.module (slot);
            juce::StringArray names;
            module->getParameterNames (names);
            ASSERT_GT (names.size(), 0);

            for (int i = 0; i < names.size(); ++i)
            {
                // This keeps the fractional part, so neighbouring parameters get different values
                // in whole hundredths: 0.13 for the first, 0.98 for the sixth, and 1.15 becomes
                // 0.15 for the seventh. Values swapped between neighbours would show.
                module->setParameter (i, 0.13 + 0.17 * i - std::floor (0.13 + 0.17 * i));
                // The value is read back from the module, not taken from the formula, so a module
                // that adjusts what it is given is compared by what it really holds. Adding 0.5
                // before the floor rounds to the nearest hundredth.
                percentages[slot].push_back ((int) std::floor (100.0 * module->getParameter (i) + 0.5));
            }
        }

        // The values after the signs are the controls' own units. All of them fit a code without
        // loss: a gain of 1.2 is written as 120 and 50 ms as 50, both below the limit of 127.
        controller.setNormalisedControlValue (Controls::instrumentGain, -1, 0.6f); // 1.2
        controller.setNormalisedControlValue (Controls::masterMix, -1, 0.3f);
        controller.setNormalisedControlValue (Controls::velocityCurve, -1, 0.75f);         // 1
        controller.setNormalisedControlValue (Controls::pitchBendRange, -1, 4.0f / 11.0f); // 5
        controller.setNormalisedControlValue (Controls::afterTouch, -1, 1.0f);
        controller.setNormalisedControlValue (Controls::legato, -1, 0.05f); // 50 ms

        // Only the shared controls travel in a code. Walking the codec's own list here and in the
        // check below keeps the two lists in step when a control is added to it.
        for (const auto& control : ShareCode::sharedControls)
            controls.push_back (controller.getControlValue (control.id));

        text = first.encode();
    }

    RunningPlugin second;
    // The body goes under a new name. A blank ends the name in a share text, so blanks inside a
    // name are written as underscores and come back as blanks.
    second.receive ("[Corvella:Shared_Amp " + bodyOf (text) + "]");
    ASSERT_TRUE (second.observer.warnings.isEmpty()) << second.observer.warnings.joinIntoString ("\n");
    EXPECT_EQ (second.controller().getCurrentPatchName(), "Shared Amp");

    EXPECT_EQ (second.nameIn (ampSlot), "Tube Amp");
    EXPECT_EQ (second.nameIn (masterEffectSlot), "Delay");

    auto* cabinet = dynamic_cast<ConvolverEffect*> (second.module (cabinetSlot).get());
    ASSERT_NE (cabinet, nullptr);
    EXPECT_EQ (cabinet->getKind(), ConvolverEffect::cabinetKind);
    EXPECT_EQ (cabinet->getCabinetId(), ConvolverEffect::builtInCabinets[0].id);

    for (const auto& [slot, expected] : percentages)
    {
        auto module = second.module (slot);
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ ((int) std::floor (100.0 * module->getParameter ((int) i) + 0.5), expected[i])
                << second.nameIn (slot) << " parameter " << i;
    }

    for (std::size_t i = 0; i < ShareCode::sharedControls.size(); ++i)
        EXPECT_NEAR (second.controller().getControlValue (ShareCode::sharedControls[i].id), controls[i], 1.0e-6)
            << Controls::find (ShareCode::sharedControls[i].id)->name;

    EXPECT_EQ (bodyOf (second.encode()), bodyOf (text));

    // The new patch file holds the rack: loaded again, it gives the same code.
    second.emptyRack();
    juce::String error;
    ASSERT_TRUE (second.controller().loadPatch ("Shared Amp", error)) << error;
    // The error text is checked beside the result, so a load that reports success but still
    // complains fails the test.
    EXPECT_TRUE (error.isEmpty()) << error;
    // Only the bodies can match, since the text was first encoded under another patch name.
    EXPECT_EQ (bodyOf (second.encode()), bodyOf (text));

    // The new modules were prepared before they reached the rack: the amp and cabinet sound.
    const auto peak = second.play (40, 0.3f);
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 1.0e-3f);
}

TEST_F (PatchShareCodecTest, BadCodesChangeNothingAndSayWhy)
{
    RunningPlugin plugin;
    auto& controller = plugin.controller();
    ASSERT_EQ (controller.loadModuleIntoSlot (0, "Sustain", {}), "");
    ASSERT_EQ (controller.loadModuleIntoSlot (ampSlot, "Tube Amp", {}), "");
    ASSERT_EQ (controller.loadModuleIntoSlot (cabinetSlot, "Cabinet 2", {}), "");
    controller.setNormalisedControlValue (Controls::ampGain, -1, 0.25f);
    ASSERT_TRUE (controller.createPatch ("Mine", false));

    // The parameter count is asked of the module, so the codes built below stay one short or
    // exactly right if the Tube Amp gains a parameter.
    juce::StringArray ampNames;
    plugin.module (ampSlot)->getParameterNames (ampNames);
    const int ampCount = ampNames.size();

    // One value for each shared control, in the order a code holds them: the first is the
    // instrument gain in hundredths (100 is 1.0), the fourth the master gain, the last the legato
    // in ms.
    const std::vector<int> controls { 100, 100, 50, 100, 1, 50, 66, 50, 0, 9, 0, 0 };
    // The group count is passed apart from the groups so that the two can disagree, as in the code
    // that claims ten groups and holds none. An empty value list stands for the usual controls.
    const auto code = [&] (std::vector<int> groups, int groupCount, int version = ShareCode::formatVersion,
                           const char* name = "Shared", std::vector<int> values = {}) {
        if (values.empty())
            values = controls;
        std::vector<int> list { version, groupCount };
        list.insert (list.end(), groups.begin(), groups.end());
        list.insert (list.end(), values.begin(), values.end());
        return ShareCode::writeText (name, list);
    };
    // A group is the slot's code, the module's code, the number of parameters and then the
    // parameters; here they all get the same value.
    const auto amp = [&] (int count, int value) {
        std::vector<int> group { 21, 22, count };
        group.insert (group.end(), (size_t) count, value);
        return group;
    };

    auto loudMix = controls;
    loudMix[2] = 101;

    // The first five texts are broken as texts: no blank before the body, no colon, an overlong
    // body, and characters outside the base64 alphabet. The rest are built by the writer and are
    // wrong only in what they say: version, group count, slot or module code, parameter count, a
    // value above 100, or a name that cannot be a patch's file name. Parameters of 101 and 127 fit
    // 7 bits, so the reader has to check their range itself.
    const juce::String texts[] = {
        "[Corvella:Shared" + juce::String (exampleBody) + "]",
        "[CorvellaShared " + juce::String (exampleBody) + "]",
        "[Corvella:Shared " + juce::String::repeatedString ("AAAA", 125) + "]",
        "[Corvella:Shared AQCZLCMHZEIZIAEAJJPJZDKZTCaTyWQymUwm!w==]",
        "[Corvella:Shared %%%%]",
        code ({}, 0, 0),
        code ({}, 0, 2),
        code ({}, 10),
        code ({ 3, 22, 0 }, 1),
        code ({ 21, 99, 0 }, 1),
        code (amp (ampCount, 101), 1),
        code (amp (ampCount, 127), 1),
        code (amp (ampCount - 1, 50), 1), // the Tube Amp has more parameters
        code ({ 23, 1, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 1),
        code ({}, 0, ShareCode::formatVersion, "Shared", loudMix),
        code ({}, 0, ShareCode::formatVersion, "a/b"),
        code ({}, 0, ShareCode::formatVersion, "../Mine"),
        code ({}, 0, ShareCode::formatVersion, ".."),
    };

    for (const auto& text : texts)
    {
        // The snapshot is taken anew for each text, so a change is blamed on the code that made
        // it. A refused text must also leave the queue, or the next receive would fail.
        const Snapshot before (plugin);
        plugin.observer.warnings.clear();
        plugin.observer.messages.clear();
        plugin.observer.changes = 0;

        plugin.receive (text);

        EXPECT_TRUE (Snapshot (plugin) == before) << text;
        EXPECT_EQ (plugin.observer.changes, 0) << text;
        ASSERT_EQ (plugin.observer.warnings.size(), 1) << text;
        EXPECT_TRUE (plugin.observer.warnings[0].startsWith ("Share code not loaded: The share code"))
            << plugin.observer.warnings[0];
        EXPECT_EQ (plugin.observer.messages, juce::StringArray (plugin.observer.warnings[0])) << "the user sees why";
    }

    EXPECT_GT (plugin.play (10, 0.3f), 1.0e-3f) << "the rack still plays";
}

TEST_F (PatchShareCodecTest, ASharedPatchNeverReplacesAPatchOfItsName)
{
    RunningPlugin plugin;
    auto& controller = plugin.controller();
    ASSERT_TRUE (controller.createPatch ("Bass", false));
    // The file's text is kept, not just its name, because a replaced file would still exist under
    // that name.
    const auto mine = controller.getPatchLibrary().getFile ("Bass").loadFileAsString();

    ASSERT_EQ (controller.loadModuleIntoSlot (ampSlot, "Tube Amp", {}), "");
    const auto body = bodyOf (plugin.encode());

    plugin.receive ("[Corvella:Bass " + body + "]");
    EXPECT_EQ (controller.getCurrentPatchName(), "Bass (2)");
    plugin.receive ("[Corvella:Bass " + body + "]");
    EXPECT_EQ (controller.getCurrentPatchName(), "Bass (3)");
    plugin.receive ("[Corvella:Rhodes " + body + "]");
    EXPECT_EQ (controller.getCurrentPatchName(), "Rhodes (2)") << "the factory patches' names are taken";

    EXPECT_EQ (controller.getPatchLibrary().getFile ("Bass").loadFileAsString(), mine);
    for (const auto* name : { "Bass (2)", "Bass (3)", "Rhodes (2)" })
        EXPECT_TRUE (controller.getPatchLibrary().getFile (name).existsAsFile()) << name;
    // "Rhodes" has no file, yet its name counts as taken: looking for a free name by files alone
    // would miss the built-in patches.
    EXPECT_FALSE (controller.getPatchLibrary().getFile ("Rhodes").existsAsFile());

    // Every numbered name taken: the code is refused.
    for (int n = 4; n <= PatchShareCodec::maxNameNumber; ++n)
        ASSERT_TRUE (controller.createPatch ("Bass (" + juce::String (n) + ")", false));
    plugin.receive ("[Corvella:Bass " + body + "]");
    // The name is still that of the last code loaded, which also relies on createPatch leaving the
    // current patch alone when its second argument is false.
    EXPECT_EQ (controller.getCurrentPatchName(), "Rhodes (2)");
    // The count was never cleared, so this also shows that the three earlier codes loaded without
    // a warning.
    ASSERT_EQ (plugin.observer.warnings.size(), 1);
    EXPECT_TRUE (plugin.observer.warnings[0].contains ("is taken")) << plugin.observer.warnings[0];
}

TEST_F (PatchShareCodecTest, ANameCutAtABlankOrOfBlanksOnlyBecomesAPatchNameWithoutThem)
{
    // The writer keeps the first 20 characters of a name: "Nineteen Characters Long" goes as
    // "Nineteen_Characters_", a blank at its end that no patch name may have.
    RunningPlugin plugin;
    auto& controller = plugin.controller();
    const auto body = bodyOf (plugin.encode());

    // A blank at the end, blanks at both ends, and nothing but blanks, where no name is left and a
    // fixed one steps in. The cases share one plug-in, so their patch names must differ: a
    // repeated one would come back with a number added.
    const struct
    {
        const char* head;
        const char* patch;
    } cases[] = {
        { "Nineteen_Characters_", "Nineteen Characters" },
        { "__Padded__", "Padded" },
        { "___", "Shared Patch" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.head);
        plugin.receive (juce::String ("[Corvella:") + c.head + " " + body + "]");
        EXPECT_EQ (controller.getCurrentPatchName(), juce::String (c.patch));
        EXPECT_TRUE (controller.getPatchLibrary().getFile (c.patch).existsAsFile());
    }

    EXPECT_TRUE (plugin.observer.warnings.isEmpty()) << plugin.observer.warnings.joinIntoString ("\n");
}

TEST_F (PatchShareCodecTest, GainsAndLegatoBeyondSevenBitsAreWrittenAsTheLargestValueACodeHolds)
{
    RunningPlugin plugin;
    plugin.emptyRack();
    auto& controller = plugin.controller();
    // In hundredths these gains are 150 and 200, and the legato is 300, all above 127. Each must
    // be held at 127; keeping only the low 7 bits would turn 150 into 22.
    controller.setNormalisedControlValue (Controls::instrumentGain, -1, 0.75f); // 1.5
    controller.setNormalisedControlValue (Controls::masterGain, -1, 1.0f);      // 2
    controller.setNormalisedControlValue (Controls::legato, -1, 0.3f);          // 300 ms

    const auto values = valuesOf (plugin.encode());
    // The version, a group count of zero and twelve controls make 14. The positions below hold
    // only because the rack is empty: each group would push the controls further back.
    ASSERT_EQ (values.size(), 14u);
    EXPECT_EQ (values[2], 127);  // instrument gain
    EXPECT_EQ (values[5], 127);  // master gain
    EXPECT_EQ (values[13], 127); // legato

    // The held values are what the receiver gets: 127 comes back as a gain of 1.27 and as 127 ms,
    // not as the settings the sender had.
    ASSERT_TRUE (PatchShareCodec (controller).decode (bodyOf (plugin.encode())).wasOk());
    EXPECT_FLOAT_EQ (controller.getControlValue (Controls::instrumentGain), 1.27f);
    EXPECT_FLOAT_EQ (controller.getControlValue (Controls::masterGain), 1.27f);
    EXPECT_EQ (controller.getControlInt (Controls::legato), 127);
}

TEST_F (PatchShareCodecTest, AModuleThatCannotBeMadeHereLeavesItsSlotEmptyAndTheRestLoads)
{
    RunningPlugin plugin;
    plugin.emptyRack();
    auto& controller = plugin.controller();
    ASSERT_EQ (controller.loadModuleIntoSlot (ampSlot, "Tube Amp", {}), "");

    ShareCode::Contents contents;
    // The code starts as a real one of this rack and gets one more group, so everything but that
    // group is known to load.
    ASSERT_TRUE (ShareCode::readBody (bodyOf (plugin.encode()), contents).wasOk());
    ShareCode::Group compressor;
    compressor.slot = masterEffectSlot;
    compressor.slotCode = 81;
    compressor.moduleCode = 82; // "Compressor": no module of this system
    contents.groups.push_back (compressor);

    // Both slots are given other modules after the code is taken. The Chorus must be gone and the
    // Direct replaced afterwards, so a load that skipped either slot would show.
    ASSERT_EQ (controller.loadModuleIntoSlot (masterEffectSlot, "Chorus", {}), "");
    ASSERT_EQ (controller.loadModuleIntoSlot (ampSlot, "Direct", {}), "");

    plugin.receive (ShareCode::writeText ("Partial", contents.toValues()));
    EXPECT_TRUE (plugin.observer.warnings.isEmpty()) << plugin.observer.warnings.joinIntoString ("\n");
    EXPECT_EQ (plugin.nameIn (ampSlot), "Tube Amp");
    EXPECT_EQ (plugin.module (masterEffectSlot), nullptr);
    EXPECT_EQ (controller.getCurrentPatchName(), "Partial");
}

TEST_F (PatchShareCodecTest, TheQueueHoldsOneTextAndTheUpdateTakesIt)
{
    RunningPlugin plugin;
    auto& controller = plugin.controller();

    EXPECT_TRUE (controller.receiveShareText ("[Corvella:First " + juce::String (exampleBody) + "]"));
    // The second text is refused and not stored: the caller has to offer it again, and here it
    // never becomes a patch.
    EXPECT_FALSE (controller.receiveShareText ("[Corvella:Second " + juce::String (exampleBody) + "]"));
    controller.update();
    EXPECT_EQ (controller.getCurrentPatchName(), "First");
    EXPECT_FALSE (controller.getPatchLibrary().getFile ("Second").existsAsFile());

    // With nothing waiting, an update must do nothing; a text left in the queue would be loaded
    // again and raise the count to two.
    controller.update();
    EXPECT_EQ (plugin.observer.changes, 1) << "a text is loaded once";
    EXPECT_EQ (plugin.observer.messages, juce::StringArray ("First")) << "the user sees what loaded, once";
}

TEST_F (PatchShareCodecTest, TextsFromAnotherThreadLoadInOrderAndTheLastOneStays)
{
    RunningPlugin plugin;
    auto& controller = plugin.controller();
    constexpr int numTexts = 20;
    // Both threads use this flag: it lets the producer leave its retry loop even when no update
    // makes room any more.
    std::atomic<bool> stop { false };

    // The producer waits for room before each text, as one that must not lose texts does.
    std::thread producer ([&] {
        for (int n = 1; n <= numTexts && ! stop; ++n)
            while (! stop
                   && ! controller.receiveShareText ("[Corvella:Sent_" + juce::String (n) + " "
                                                     + juce::String (exampleBody) + "]"))
                std::this_thread::yield();
    });

    const auto last = "Sent " + juce::String (numTexts);
    // The time limit turns a text that never arrives into a failed check instead of an endless
    // loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    juce::StringArray loaded;

    while (controller.getCurrentPatchName() != last && std::chrono::steady_clock::now() < deadline)
    {
        controller.update();

        // The start-up patch is skipped by its name, and an update that found no text leaves the
        // current name as it was, so a name already noted is not added twice.
        if (const auto name = controller.getCurrentPatchName(); name.startsWith ("Sent ") && ! loaded.contains (name))
            loaded.add (name);
    }

    // The flag is set before the join, because after a time-out the producer may still be waiting
    // for room that no update will make. The join comes before the assertion below: leaving the
    // test with a thread not joined would end the whole process.
    stop = true;
    producer.join();

    ASSERT_EQ (controller.getCurrentPatchName(), last);
    EXPECT_TRUE (plugin.observer.warnings.isEmpty()) << plugin.observer.warnings.joinIntoString ("\n");

    // An update takes the newest waiting text, so some may be passed over, but never out of order.
    int previous = 0;
    for (const auto& name : loaded)
    {
        const int n = name.fromLastOccurrenceOf (" ", false, false).getIntValue();
        // Strictly greater, so a text loaded out of turn fails: "Sent 7" after "Sent 9" gives 7
        // against 9.
        EXPECT_GT (n, previous) << name;
        previous = n;
        EXPECT_TRUE (controller.getPatchLibrary().getFile (name).existsAsFile()) << name;
    }

    // Each text has its own name and the name is read after each update, so the changes and the
    // noted names must agree in number. A load that went unnoticed would make the count larger.
    EXPECT_EQ (plugin.observer.changes, loaded.size());
}
