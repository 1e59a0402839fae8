// The renderer with hosted plug-ins, as a user runs it: --scan examines every VST3 and LV2 plug-in
// of the standard folders and of VST3_PATH and LV2_PATH (here the project's test plug-ins and the
// Debian LV2 plug-ins installed by the test set-up) in the standalone edition's child mode and
// writes the plug-in cache; --list-modules then lists them; the test sine instrument in the
// instrument slot plays each recognised note in tune; third-party LV2 plug-ins run in effect slots;
// an LV2 name beyond ASCII loads from a patch and reads in the slot as written; two LV2 plug-ins of
// one name are both listed, each playing from a patch under its listed name.

#include "../support/Fundamental.h"
#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>

namespace
{
using namespace render;

constexpr double hostedToleranceCents = 15.0;
constexpr double hostedAttackMs = 40.0;

const juce::File testPlugins (PELVANORE_TEST_PLUGINS);

/** Third-party LV2 plug-ins of the Debian packages the test set-up installs, with an effect slot
    of the input's chain to play them in (LV2 reverbs come with the category "Reverb Plugin",
    which the effect list holds; the reverb list takes the category "Reverb" only). */
struct ThirdParty
{
    const char* package;
    const char* name;
    const char* slot;
};

const ThirdParty thirdParty[] = {
    { "x42-plugins", "x42-eq - Parametric Equalizer Stereo", "stomp-effect" },
    { "swh-lv2", "Fast overdrive", "amp-effect" },
    { "dragonfly-reverb-lv2", "Dragonfly Room Reverb", "stomp-effect" },
};

class RenderHosted : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv ("VST3_PATH", testPlugins.getChildFile ("good/VST3").getFullPathName().toRawUTF8(), 1);
        setenv ("LV2_PATH", testPlugins.getChildFile ("good/LV2").getFullPathName().toRawUTF8(), 1);

        home = new juce::File (makeTemporaryFolder ("render-hosted-home"));
        scan = new Render (
            runRenderer ({ "--scan", "--standalone", PELVANORE_STANDALONE, "--list-modules" }, false, *home));
    }

    static void TearDownTestSuite()
    {
        delete scan;
        delete home;
        unsetenv ("VST3_PATH");
        unsetenv ("LV2_PATH");
    }

    /** Renders the example with the module in the slot into a WAV file. */
    static Render renderWith (const juce::String& slot, const juce::String& name, juce::AudioBuffer<float>& audio,
                              double& rate)
    {
        const auto audioFile = makeTemporaryFolder ("render-hosted").getChildFile ("out.wav");
        auto run = runRenderer (
            { "--slot", slot + "=" + name, "--audio", audioFile.getFullPathName(), exampleRecording.getFullPathName() },
            true, *home);
        audio = readAudioFile (audioFile, rate);
        return run;
    }

    static juce::File* home;
    static Render* scan;
};

juce::File* RenderHosted::home = nullptr;
Render* RenderHosted::scan = nullptr;
} // namespace

TEST_F (RenderHosted, TheScanWritesTheCacheAndTheModuleListsShowThePlugins)
{
    ASSERT_EQ (scan->exitCode, 0) << scan->err << scan->out.getLastCharacters (3000);
    EXPECT_TRUE (scan->out.contains ("Scan Complete!"));

    const auto cache = userFolderOf (*home).getChildFile ("Plugins64");
    EXPECT_TRUE (cache.getChildFile ("VST3_PelvanoreTestSine.txt").existsAsFile());
    EXPECT_TRUE (cache.getChildFile ("LV2_PelvanoreTestGain.txt").existsAsFile());

    for (const auto* listed : { "Pelvanore Test Sine (VST3)", "Pelvanore Test Sine (LV2)", "Pelvanore Test Gain (VST3)",
                                "Pelvanore Test Mono (LV2)" })
        EXPECT_TRUE (scan->out.contains (juce::String ("  ") + listed + "\t")) << listed;

    for (const auto& plugin : thirdParty)
        EXPECT_TRUE (scan->out.contains (juce::String ("  ") + plugin.name + " (LV2)\t"))
            << plugin.name << " of " << plugin.package;
}

TEST_F (RenderHosted, TheTestSineInstrumentPlaysEachRecognisedNoteInTune)
{
    ASSERT_EQ (scan->exitCode, 0) << scan->err;

    for (const auto* name : { "Pelvanore Test Sine (VST3)", "Pelvanore Test Sine (LV2)" })
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        const auto run = renderWith ("instrument", name, audio, rate);
        ASSERT_EQ (run.exitCode, 0) << name << ": " << run.err;
        EXPECT_TRUE (run.out.contains (juce::String ("rack: instrument = ") + name)) << run.out;

        const auto midi = readMidiFile (run.midiFile);
        ASSERT_NE (midi, nullptr);
        const auto notes = notesOf (*midi);
        ASSERT_EQ (notes.size(), 15u) << "the example's fifteen notes";

        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& note = notes[i];
            const auto end = i + 1 < notes.size() ? std::min (note.endMs, notes[i + 1].startMs) : note.endMs;
            const auto from =
                juce::jlimit (0, audio.getNumSamples(), (int) ((note.startMs + hostedAttackMs) * rate / 1000.0));
            const auto to = juce::jlimit (0, audio.getNumSamples(), (int) (end * rate / 1000.0));
            const auto expected = fixtures::midiToHz (note.pitch);
            const auto found =
                fixtures::measureFundamental (audio.getReadPointer (0) + from, to - from, rate, expected);
            const auto cents = fixtures::centsBetween (found.hz, expected);
            std::cout << name << ": note " << i << " pitch " << note.pitch << ": " << cents << " cents\n";
            EXPECT_NEAR (cents, 0.0, hostedToleranceCents) << name << " note " << i << " (" << note.pitch << ")";
        }
    }
}

TEST_F (RenderHosted, ThirdPartyLv2PluginsRunInTheirSlotsWithoutError)
{
    ASSERT_EQ (scan->exitCode, 0) << scan->err;

    for (const auto& plugin : thirdParty)
    {
        const auto name = juce::String (plugin.name) + " (LV2)";
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        const auto run = renderWith (plugin.slot, name, audio, rate);
        ASSERT_EQ (run.exitCode, 0) << name << ": " << run.err;
        EXPECT_TRUE (run.out.contains (juce::String ("rack: ") + plugin.slot + " = " + name)) << run.out;
        ASSERT_GT (audio.getNumSamples(), 0) << name;

        bool finite = true;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                finite = finite && std::isfinite (audio.getSample (c, i));

        EXPECT_TRUE (finite) << name;
        EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 1.0e-4f) << name;
    }
}

TEST_F (RenderHosted, AnLv2PluginsNameBeyondAsciiLoadsFromAPatchAndReadsAsWritten)
{
    ASSERT_EQ (scan->exitCode, 0) << scan->err;
    const auto name = juce::String::fromUTF8 ("\xce\xbc-Law Compressor (LV2)"); // swh-lv2's
    ASSERT_TRUE (scan->out.contains ("  " + name + "\t")) << "the scan lists it decoded";

    // Earlier builds stored it as JUCE's LV2 format hands it over: each UTF-8 byte one character.
    juce::String asBytes;
    for (auto* p = name.toRawUTF8(); *p != 0; ++p)
        asBytes += (juce::juce_wchar) (juce::uint8) *p;

    for (const auto& stored : { name, asBytes })
    {
        juce::XmlElement patch ("patch");
        patch.createNewChildElement ("amp-64")->setAttribute ("value", stored);
        const auto file = makeTemporaryFolder ("render-hosted-patch").getChildFile ("Law.opatch");
        ASSERT_TRUE (patch.writeTo (file));

        const auto run =
            runRenderer ({ "--patch", file.getFullPathName(), exampleRecording.getFullPathName() }, false, *home);
        ASSERT_EQ (run.exitCode, 0) << stored << ": " << run.err;
        EXPECT_TRUE (run.out.contains ("rack: amp = " + name + "\n")) << stored << ": " << run.out;
    }
}

TEST (RenderHostedNamesakes, TwoLv2PluginsOfOneNameAreBothListedAndEachPlaysFromAPatchUnderItsListedName)
{
    // The test gain effect and the mono effect renamed "Pelvanore Test Gain", both in LV2_PATH: the
    // scan keeps both, the module list shows one under the name and the other under the name with
    // its URI, and a patch naming either plays that one (the gain effect halves what the mono
    // effect, which sums both channels at half level, passes).
    const auto home = makeTemporaryFolder ("render-namesakes-home");
    const auto lv2 = home.getChildFile ("lv2");
    const auto good = testPlugins.getChildFile ("good/LV2");
    ASSERT_TRUE (lv2.createDirectory().wasOk());
    ASSERT_TRUE (good.getChildFile ("Pelvanore Test Gain.lv2").copyDirectoryTo (lv2.getChildFile ("Gain.lv2")));
    ASSERT_TRUE (good.getChildFile ("Pelvanore Test Mono.lv2").copyDirectoryTo (lv2.getChildFile ("Mono.lv2")));
    const auto data = lv2.getChildFile ("Mono.lv2/dsp.ttl");
    ASSERT_TRUE (data.replaceWithText (
        data.loadFileAsString().replace ("doap:name \"Pelvanore Test Mono\"", "doap:name \"Pelvanore Test Gain\"")));

    // The renders find the plug-ins where the scan found them.
    setenv ("LV2_PATH", lv2.getFullPathName().toRawUTF8(), 1);
    struct Unset
    {
        ~Unset() { unsetenv ("LV2_PATH"); }
    } unset;
    const auto scan = runRenderer ({ "--scan", "--standalone", PELVANORE_STANDALONE, "--list-modules" }, false, home);
    ASSERT_EQ (scan.exitCode, 0) << scan.err << scan.out.getLastCharacters (3000);

    // What the scan said of the two, and how it lists them.
    juce::StringArray said;
    said.addLines (scan.out);
    said.removeEmptyStrings();
    for (int i = said.size(); --i >= 0;)
        if (! said[i].contains ("Tgan") && ! said[i].contains ("Tmno") && ! said[i].contains ("Error"))
            said.remove (i);
    const auto report = said.joinIntoString ("\n");

    const juce::String uriPrefix = "https://pelvanore.example/tests/";
    const juce::String plain = "Pelvanore Test Gain (LV2)";
    ASSERT_TRUE (scan.out.contains ("  " + plain + "\t")) << report;

    // The one listed with its URI, and the one under the plain name.
    const auto withGainUri = "Pelvanore Test Gain (LV2 " + uriPrefix + "Tgan)";
    const auto withMonoUri = "Pelvanore Test Gain (LV2 " + uriPrefix + "Tmno)";
    const bool gainListedPlainly = scan.out.contains ("  " + withMonoUri + "\t");
    ASSERT_NE (gainListedPlainly, scan.out.contains ("  " + withGainUri + "\t")) << report;
    const auto gainName = gainListedPlainly ? plain : withGainUri;
    const auto monoName = gainListedPlainly ? withMonoUri : plain;

    std::map<juce::String, float> levels;

    for (const auto& name : { gainName, monoName })
    {
        juce::XmlElement patch ("patch");
        patch.createNewChildElement ("amp-effect-64")->setAttribute ("value", name);
        const auto folder = makeTemporaryFolder ("render-namesakes-patch");
        const auto file = folder.getChildFile ("Namesake.opatch");
        ASSERT_TRUE (patch.writeTo (file));

        const auto run =
            runRenderer ({ "--patch", file.getFullPathName(), exampleRecording.getFullPathName() }, true, home);
        ASSERT_EQ (run.exitCode, 0) << name << ": " << run.err;
        EXPECT_TRUE (run.out.contains ("rack: amp-effect = " + name + "\n")) << name << ": " << run.out;

        // Chosen for the slot by its listed name, as a slot's list chooses it.
        const auto audioFile = folder.getChildFile ("out.wav");
        const auto played = runRenderer ({ "--slot", "amp-effect=" + name, "--audio", audioFile.getFullPathName(),
                                           exampleRecording.getFullPathName() },
                                         true, home);
        ASSERT_EQ (played.exitCode, 0) << name << ": " << played.err;

        double rate = 0.0;
        const auto audio = readAudioFile (audioFile, rate);
        ASSERT_GT (audio.getNumSamples(), 0) << name;
        levels[name] = audio.getRMSLevel (0, 0, audio.getNumSamples());
    }

    EXPECT_GT (levels[monoName], 1.5f * levels[gainName]) << "the mono effect passes twice what the gain effect does";

    // The plug-in listed under the plain name gone from the cache, the other is listed so, and a
    // patch naming it with its URI still plays it.
    const auto cache = userFolderOf (home).getChildFile ("Plugins64");
    ASSERT_TRUE (cache.getChildFile ("LV2_PelvanoreTestGain.txt").deleteFile());
    const auto withUri = gainListedPlainly ? monoName : gainName;
    juce::XmlElement patch ("patch");
    patch.createNewChildElement ("amp-effect-64")->setAttribute ("value", withUri);
    const auto file = makeTemporaryFolder ("render-namesakes-patch").getChildFile ("Namesake.opatch");
    ASSERT_TRUE (patch.writeTo (file));
    const auto run =
        runRenderer ({ "--patch", file.getFullPathName(), exampleRecording.getFullPathName() }, true, home);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("rack: amp-effect = " + plain + "\n")) << run.out;
}
