// Patches in the whole plug-in processor, as a user and a host meet them: a rack of built-in,
// scripted and hosted modules saved to a patch file and to the host's state comes back in a fresh
// instance with the same modules, states, controls, MIDI learn and tuning; older documents'
// transposition and sustain become machines; a module that cannot be made leaves its slot empty
// and is named; restored controls stay within their ranges; a patch that cannot be read, asked
// for by name or by a program change, leaves the rack as it was.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "rack/PatchSlots.h"
#include "rack/RackSlots.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/ScannerFixtures.h"
#include "support/GuiEnvironment.h"
#include "support/PatchDocument.h"
#include "support/PluginHost.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
constexpr double patchRate = 44100.0;
constexpr int patchBlockSize = 512;

/** What a slot holds, as a patch stores it: its display name and its state text. */
using RackContents = std::map<juce::String, std::pair<juce::String, juce::String>>;

/** A new instance, started as a host starts it. */
std::unique_ptr<fixtures::PluginHost> startPlugin()
{
    auto host = std::make_unique<fixtures::PluginHost> (patchRate, patchBlockSize);
    host->runStartUp();

    // The start-up loads the built-in "Rhodes": the tests build their racks from the empty one.
    juce::String problems;
    host->controller().loadPatch ("Default", problems);
    return host;
}

/** Describes the project's test plug-in in the plug-in cache of the user folder, as a scan does. */
void cacheTestPlugin (CorvellaInterface& controller, const juce::String& name)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (
        found, fixtures::testPluginFolder ("good").getChildFile ("VST3/" + name + ".vst3").getFullPathName());
    ASSERT_FALSE (found.isEmpty()) << name;

    const auto folder = controller.getUserFolder (PluginCache::folderName);
    folder.createDirectory();
    folder.getChildFile ("VST3_" + name.removeCharacters (" ") + ".txt")
        .replaceWithText (PluginCache::makeDescriptionText (*found[0]));
}

class PatchesInThePlugin : public GuiTest
{
protected:
    PatchesInThePlugin()
        : plugin (startPlugin())
    {
    }

    CorvellaInterface& controller() { return plugin->controller(); }

    static VSTHostProcessor::Ptr moduleIn (fixtures::PluginHost& p, const char* key)
    {
        return p.controller().getPlayer()->getRackSlot (RackSlots::find (key)->slot).getInstance();
    }

    VSTHostProcessor::Ptr moduleIn (const char* key) { return moduleIn (*plugin, key); }

    static juce::String nameIn (fixtures::PluginHost& p, const char* key)
    {
        const auto module = moduleIn (p, key);
        return module != nullptr ? PatchSlots::displayNameOf (*module) : juce::String();
    }

    juce::String nameIn (const char* key) { return nameIn (*plugin, key); }

    static RackContents contentsOf (fixtures::PluginHost& p)
    {
        RackContents contents;
        for (const auto& info : RackSlots::table)
            if (const auto module = moduleIn (p, info.key))
                contents[info.key] = { PatchSlots::displayNameOf (*module), PatchSlots::stateTextOf (*module) };
        return contents;
    }

    /** Restores the document text; the restore's result, with its text in errorText. */
    bool restore (const juce::String& text)
    {
        const auto document = juce::parseXML (text);
        return document != nullptr && controller().restorePatchState (*document, errorText);
    }

    void load (const char* key, const juce::String& name)
    {
        ASSERT_EQ (controller().loadModuleIntoSlot (RackSlots::find (key)->slot, name, {}), "") << key << " " << name;
    }

    fixtures::TemporaryHome home;
    std::unique_ptr<fixtures::PluginHost> plugin, other;
    juce::String errorText;
};
} // namespace

TEST_F (PatchesInThePlugin, ARackComesBackFromItsPatchFileAndFromTheHostsState)
{
    cacheTestPlugin (controller(), "Pelvanore Test Gain");
    controller().rebuildModuleLists();

    load ("midimachine1", "Add Bass Note");
    load ("midimachine2", "Transposer");
    load ("instrument-effect", "Pelvanore Test Gain (VST3)");
    load ("stomp-effect", "VS9 Screamer");
    load ("amp", "Tube Amp");
    load ("amp-effect", "Direct");
    load ("amp-cabinet", "Cabinet 1 (1_1801053456648607582)");
    load ("reverb", "Reverb");

    // States that differ from the modules' defaults.
    moduleIn ("midimachine2")->setParameter (0, 0.75);
    moduleIn ("instrument-effect")->setParameter (0, 0.25);
    moduleIn ("amp")->setParameter (0, 0.8);
    moduleIn ("amp")->setParameter (3, 0.1);
    moduleIn ("reverb")->setParameter (0, 0.3);

    controller().getControlStore().setValue (Controls::ampGain, 1.5f);
    controller().getControlStore().setInt (Controls::legato, 250);
    controller().getControlStore().applyValue (Controls::noiseGate, 0.2);
    controller().getMidiLearn().record (Controls::instrumentGain, 22);
    controller().getMidiLearn().assign (22, Controls::instrumentGain);

    Tuning fiveStrings;
    fiveStrings.stringCount = 5;
    fiveStrings.pitches = { 28, 33, 38, 43, 48, 0, 0 };
    controller().setTuning (fiveStrings);

    const auto saved = contentsOf (*plugin);
    ASSERT_EQ (saved.size(), 8u);
    EXPECT_EQ (saved.at ("instrument-effect").first, "Pelvanore Test Gain (VST3)");
    EXPECT_FALSE (saved.at ("amp").second.isEmpty());

    ASSERT_TRUE (controller().savePatch ("Whole Rack"));

    juce::MemoryBlock hostState;
    (*plugin)->getStateInformation (hostState);

    const auto expectSameRack = [&] (fixtures::PluginHost& fresh, const char* road) {
        auto& c = fresh.controller();
        EXPECT_EQ (contentsOf (fresh), saved) << road;
        EXPECT_FLOAT_EQ (c.getControlValue (Controls::ampGain), 1.5f) << road;
        EXPECT_EQ (c.getControlInt (Controls::legato), 250) << road;
        EXPECT_FLOAT_EQ (c.getControlValue (Controls::noiseGate), 0.2f) << road;
        EXPECT_EQ (c.getMidiLearn().findControl (22), (int) Controls::instrumentGain) << road;
        EXPECT_EQ (c.getTuning().numStrings(), 5) << road;
        EXPECT_EQ (c.getTuning().pitches[4], 48) << road;
    };

    other = startPlugin();
    ASSERT_TRUE (other->controller().loadPatch ("Whole Rack", errorText)) << errorText;
    EXPECT_EQ (errorText, "");
    expectSameRack (*other, "patch file");

    other = startPlugin();
    (*other)->setStateInformation (hostState.getData(), (int) hostState.getSize());
    expectSameRack (*other, "host state");

    // The restored modules play: a block through the restored rack is finite and not silent.
    juce::AudioBuffer<float> audio (2, patchBlockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < patchBlockSize; ++i)
        audio.setSample (0, i, 0.5f * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / patchRate));

    audio.copyFrom (1, 0, audio, 0, 0, patchBlockSize);
    (*other)->processBlock (audio, midi);
    EXPECT_GT (audio.getMagnitude (0, patchBlockSize), 0.0f);
    EXPECT_TRUE (std::isfinite (audio.getMagnitude (0, patchBlockSize)));
}

TEST_F (PatchesInThePlugin, AHostedPlugInLeavesTheEntriesOlderBuildsReadAsTheEarlierModuleWroteThem)
{
    cacheTestPlugin (controller(), "Pelvanore Test Sine");
    controller().rebuildModuleLists();

    load ("instrument", "MDA Piano");
    auto document = controller().createPatchXml();
    const auto pianoState = document->getChildByName ("instrument-state-64")->getStringAttribute ("value");
    EXPECT_NE (pianoState, "");

    load ("instrument", "Pelvanore Test Sine (VST3)");
    document = controller().createPatchXml();

    const auto value = [&document] (const char* key) {
        return document->getChildByName (key)->getStringAttribute ("value");
    };

    EXPECT_EQ (value ("instrument-64"), "Pelvanore Test Sine (VST3)");
    EXPECT_NE (value ("instrument-state-64"), pianoState);
    EXPECT_EQ (value ("instrument-32"), "MDA Piano");
    EXPECT_EQ (value ("instrument-state-32"), pianoState);
}

TEST_F (PatchesInThePlugin, OlderDocumentsTranspositionAndSustainBecomeTheFirstMachines)
{
    struct Case
    {
        int pitchShift, sustain;
        std::array<const char*, 4> machines;
        double octave, semitone; // the Transposer's parameters 0 and 1
    };

    const Case cases[] = {
        { 7, 0, { "Transposer", "Bassline", "Arpeggiator", "Sustain" }, 0.5, 19.0 / 24.0 },
        { -14, 0, { "Transposer", "Bassline", "Arpeggiator", "Sustain" }, 0.25, 10.0 / 24.0 },
        { 0, 50, { "Sustain", "Bassline", "Arpeggiator", "Sustain" }, 0, 0 },
        { 12, 50, { "Transposer", "Sustain", "Bassline", "Arpeggiator" }, 0.75, 0.5 },
        { 0, 0, { "Bassline", "Arpeggiator", "Sustain", "MIDI Monitor" }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const juce::String document = "<patch><midimachine1 value=\"Bassline\"/><midimachine2 value=\"Arpeggiator\"/>"
                                      "<midimachine3 value=\"Sustain\"/><midimachine4 value=\"MIDI Monitor\"/>"
                                      "<pitch-shift value=\""
                                      + juce::String (c.pitchShift) + "\"/><sustain value=\"" + juce::String (c.sustain)
                                      + "\"/></patch>";
        ASSERT_TRUE (restore (document));

        const auto label = juce::String (c.pitchShift) + " " + juce::String (c.sustain);
        const char* keys[] = { "midimachine1", "midimachine2", "midimachine3", "midimachine4" };

        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (nameIn (keys[i]), c.machines[i]) << label << " slot " << i;

        if (c.pitchShift != 0)
        {
            EXPECT_NEAR (moduleIn ("midimachine1")->getParameter (0), c.octave, 1e-6) << label;
            EXPECT_NEAR (moduleIn ("midimachine1")->getParameter (1), c.semitone, 1e-6) << label;
        }

        // The percentage over 100 is the machine's type parameter: 50 % asks for type 50, which the
        // machine holds at its highest type, 3.
        if (c.sustain != 0)
            EXPECT_NEAR (moduleIn (c.pitchShift != 0 ? "midimachine2" : "midimachine1")->getParameter (0), 0.03, 1e-9)
                << label;

        // Converted once: saving writes 0, so the machines are not added again.
        const auto tree = fixtures::patchDocumentOf (controller());
        EXPECT_EQ ((int) tree.getChildWithName ("pitch-shift").getProperty ("value"), 0) << label;
        EXPECT_EQ ((int) tree.getChildWithName ("sustain").getProperty ("value"), 0) << label;
    }
}

TEST_F (PatchesInThePlugin, AModuleThatCannotBeMadeLeavesItsSlotEmptyAndIsNamed)
{
    load ("amp", "Tube Amp");
    load ("instrument", "MDA Piano");
    load ("reverb", "Reverb");

    ASSERT_TRUE (restore ("<patch>"
                          "<instrument value=\"MDA Piano\"/>" // a pair slot is read from its -64 entry only
                          "<amp-64 value=\"No Such Amp\"/>"
                          "<stomp-effect-64 value=\"VS9 Screamer\"/>"
                          "<stomp-effect-state-64 value=\"999999999999.AAAA\"/>"
                          "<reverb-cabinet value=\"Cabinet 1 (1_1801053456648607582)\"/>"
                          "<amp-cabinet value=\"Cabinet 1 (0_17)\"/>"
                          "<tool value=\"Keyboard\"/>"
                          "</patch>"));

    EXPECT_EQ (nameIn ("instrument"), "");
    EXPECT_EQ (nameIn ("amp"), "");
    EXPECT_EQ (nameIn ("reverb"), "");
    EXPECT_EQ (nameIn ("reverb-cabinet"), "Cabinet 1 (1_1801053456648607582)");
    EXPECT_EQ (nameIn ("amp-cabinet"), "");
    EXPECT_EQ (nameIn ("tool"), "Keyboard");

    EXPECT_TRUE (errorText.contains ("No Such Amp")) << errorText;
    EXPECT_TRUE (errorText.contains ("amp:")) << errorText;
    EXPECT_TRUE (errorText.contains ("amp-cabinet")) << errorText;

    // A damaged state is no reason to lose the module: it starts from its defaults, or stays out
    // and is named.
    EXPECT_TRUE (nameIn ("stomp-effect") == "VS9 Screamer" || errorText.contains ("stomp-effect")) << errorText;
}

TEST_F (PatchesInThePlugin, AModuleOfAnotherSlotKindIsRefusedForItsSlotWithSlotAndModuleNamed)
{
    // An effect as the instrument, an instrument as a MIDI machine, a MIDI machine as the amp:
    // each would sit in its slot and play nothing. The rest of the patch loads.
    ASSERT_TRUE (restore ("<patch>"
                          "<instrument-64 value=\"Delay\"/>"
                          "<midimachine1 value=\"MDA Piano\"/>"
                          "<amp-64 value=\"Transposer\"/>"
                          "<reverb value=\"Reverb\"/>"
                          "</patch>"));

    struct Case
    {
        const char* key;
        const char* module;
        const char* list;
    };

    const Case cases[] = {
        { "instrument", "Delay", "effects" },
        { "midimachine1", "MDA Piano", "instruments" },
        { "amp", "Transposer", "MIDI machines" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (nameIn (c.key), "") << c.key;
        EXPECT_TRUE (errorText.contains ("Could not load " + juce::String (c.module) + " into " + c.key + ": "
                                         + c.module + " is one of the " + c.list + ", not a module for this slot"))
            << errorText;
    }

    EXPECT_EQ (nameIn ("reverb"), "Reverb");
}

TEST_F (PatchesInThePlugin, RestoredControlsAndLearnedControllersStayWithinTheirRanges)
{
    struct Case
    {
        const char* key;
        const char* stored;
        int id;
        float expected;
    };

    const Case cases[] = {
        { "pitch-bend-range", "200", Controls::pitchBendRange, 12.0f }, // not its low 8 bits (-56)
        { "polyphony", "0", Controls::polyphony, 1.0f },
        { "legato", "5000", Controls::legato, 1000.0f },
        { "legato", "-3", Controls::legato, 0.0f },
        { "instrument-gain", "nan", Controls::instrumentGain, 1.0f }, // the table's default
        { "amp-gain", "5", Controls::ampGain, 2.0f },
        { "master-gain", "-inf", Controls::masterGain, 1.0f },
        { "master-mix", "1.5", Controls::masterMix, 1.0f },
        { "master-sync", "1e30", Controls::masterSync, 20.0f },
        { "velocity-curve", "-7", Controls::velocityCurve, -2.0f },
        { "noise-gate", "-1", Controls::noiseGate, 0.15f },
        { "after-touch", "9", Controls::afterTouch, 1.0f },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (restore ("<patch><" + juce::String (c.key) + " value=\"" + c.stored + "\"/></patch>"));
        EXPECT_FLOAT_EQ (controller().getControlValue (c.id), c.expected) << c.key << " " << c.stored;
    }

    EXPECT_EQ (controller().getPlayer()->getLegatoProcessor(), nullptr); // legato -3: none

    ASSERT_TRUE (restore ("<patch><pitch-bend-range value=\"200\"/></patch>"));
    EXPECT_EQ (controller().getPlayer()->bendRange.load(), 12);

    // Two controls on one controller: the later one in the control table keeps it. Numbers no
    // controller has learn nothing.
    ASSERT_TRUE (restore ("<patch><midilearn>"
                          "<instrument-gain-cc value=\"22\"/><velocity-gain-cc value=\"22\"/>"
                          "<legato-cc value=\"300\"/><amp-gain-cc value=\"-1\"/>"
                          "<master-gain-cc value=\"99999999999999999999\"/>"
                          "</midilearn></patch>"));

    const std::map<int, int> learned { { 22, (int) Controls::instrumentGain } };
    EXPECT_EQ (controller().getMidiLearn().getMap(), learned);
}

TEST_F (PatchesInThePlugin, ThePatchThatCannotBeReadLeavesTheRackAsItWas)
{
    const auto folder = controller().getPatchLibrary().getFile ("x").getParentDirectory();
    folder.createDirectory();

    load ("amp", "Tube Amp");
    ASSERT_TRUE (controller().savePatch ("3 _amp"));
    const auto savedName = controller().getCurrentPatchName();

    folder.getChildFile ("5 _broken.opatch").replaceWithText ("<patch><amp-64 value=\"Direct\"/>");
    folder.getChildFile ("6 _other.opatch").replaceWithText ("<preset><amp-64 value=\"Direct\"/></preset>");
    controller().getPatchFiles (true);

    for (const auto* name : { "5 _broken", "6 _other", "missing" })
    {
        EXPECT_FALSE (controller().loadPatch (name, errorText)) << name;
        EXPECT_NE (errorText, "") << name;
        EXPECT_EQ (nameIn ("amp"), "Tube Amp") << name;
        EXPECT_EQ (controller().getCurrentPatchName(), savedName) << name;
    }

    // Asked for by a program change: the rack stays too.
    const auto programChange = [this] (int program) {
        plugin->block ({ juce::MidiMessage::programChange (1, program) });
    };

    load ("amp", "Direct");
    programChange (5);

    for (int update = 0; update < CorvellaInterface::programChangeUpdates + 2; ++update)
        controller().update();

    EXPECT_EQ (nameIn ("amp"), "Direct");

    // A program change for a patch that can be read loads it, after the updates it waits.
    programChange (3);

    for (int update = 0; update < CorvellaInterface::programChangeUpdates - 1; ++update)
        controller().update();

    EXPECT_EQ (nameIn ("amp"), "Direct");
    controller().update();
    EXPECT_EQ (nameIn ("amp"), "Tube Amp");
    EXPECT_EQ (controller().getCurrentPatchName(), "3 _amp");
}

// A program change loads a patch the user did not choose on screen: the observers get a message
// naming it once it has loaded, and none for a patch that could not be read.
TEST_F (PatchesInThePlugin, AProgramChangeThatLoadsAPatchTellsTheUser)
{
    struct Messages : public CorvellaInterfaceObserver
    {
        void showMessage (const juce::String& text) override { shown.add (text); }
        juce::StringArray shown;
    } messages;

    const auto& names = controller().getPatchFiles (true);
    const int rhodes = names.indexOf ("Rhodes");
    ASSERT_GE (rhodes, 0) << names.joinIntoString (", ");
    int program = -1;

    for (int candidate = 0; candidate < 128 && program < 0; ++candidate)
        if (controller().getPatchLibrary().findNameForProgram (candidate) == "Rhodes"
            || (controller().getPatchLibrary().findNameForProgram (candidate).isEmpty()
                && candidate % names.size() == rhodes))
            program = candidate;

    ASSERT_GE (program, 0);
    controller().addObserver (&messages);
    plugin->block ({ juce::MidiMessage::programChange (1, program) });

    for (int update = 0; update < CorvellaInterface::programChangeUpdates - 1; ++update)
        controller().update();

    EXPECT_TRUE (messages.shown.isEmpty()) << "nothing before the patch loads";
    controller().update();
    EXPECT_EQ (controller().getCurrentPatchName(), "Rhodes");
    EXPECT_EQ (messages.shown, juce::StringArray ("Patch: Rhodes"));

    const auto folder = controller().getPatchLibrary().getFile ("x").getParentDirectory();
    folder.getChildFile ("5 _broken.opatch").replaceWithText ("<patch><amp-64 value=\"Direct\"/>");
    controller().getPatchFiles (true);
    plugin->block ({ juce::MidiMessage::programChange (1, 5) });

    for (int update = 0; update < CorvellaInterface::programChangeUpdates + 2; ++update)
        controller().update();

    EXPECT_EQ (messages.shown.size(), 1) << messages.shown.joinIntoString (", ");
    controller().removeObserver (&messages);
}
