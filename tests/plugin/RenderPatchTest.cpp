// The renderer through a saved patch, as a user renders one: --patch with a patch file's path or
// with the name of a patch in the patches folder rebuilds the rack the patch holds (modules,
// states and controls) before the recording plays; a patch that cannot be read fails with the
// reason, a name that names no patch says what was not found (and is never stored, also when it is
// no UTF-8 text), a stored name that names none plays the default patch and says why, and a
// module that cannot be made is named while the rest plays, and the patch the user's next start
// loads stays as it was. Every shipped patch plays the example with its peak below -0.5 dBFS.

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

using namespace render;

namespace
{
// A Transposer one octave up (state 0.75, 0.5, 0, 0, 0), the electric piano, the amp slot's
// direct effect and the built-in cabinet; the last slot names a module nobody has.
const char* const patchText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<patch>\n"
                              "  <midimachine1 value=\"Transposer\"/>\n"
                              "  <midimachine1-state value=\"20....P+....7C................\"/>\n"
                              "  <instrument-64 value=\"MDA E-Piano\"/>\n"
                              "  <amp-64 value=\"Direct\"/>\n"
                              "  <amp-cabinet value=\"Cabinet 1 (1_1801053456648607582)\"/>\n"
                              "  <tool value=\"No Such Tool\"/>\n"
                              "  <instrument-gain value=\"0.8\"/>\n"
                              "</patch>\n";

std::vector<int> shifted (std::vector<int> pitches, int semitones)
{
    for (auto& p : pitches)
        p += semitones;
    return pitches;
}
} // namespace

TEST (RenderPatch, APatchFileOrNameRebuildsTheRackBeforeTheRecordingPlays)
{
    const auto plain = runRenderer ({ exampleRecording.getFullPathName() });
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    ASSERT_FALSE (pitchesOf (plain).empty());

    const auto work = makeTemporaryFolder ("render-patch");
    const auto patchFile = work.getChildFile ("octave piano.opatch");
    ASSERT_TRUE (patchFile.replaceWithText (patchText));

    const auto home = makeTemporaryFolder ("render-patch-home");
    const auto patches = userFolderOf (home).getChildFile ("BassPatches");
    ASSERT_TRUE (patches.createDirectory());
    ASSERT_TRUE (patchFile.copyFileTo (patches.getChildFile ("Octave Piano.opatch")));

    for (const auto& patch : { patchFile.getFullPathName(), juce::String ("Octave Piano") })
    {
        const auto audioFile = work.getChildFile ("out.wav");
        const auto render = runRenderer (
            { "--patch", patch, "--audio", audioFile.getFullPathName(), exampleRecording.getFullPathName() }, true,
            home);
        ASSERT_EQ (render.exitCode, 0) << patch << ": " << render.err;

        EXPECT_TRUE (render.out.contains ("rack: midimachine1 = Transposer")) << render.out;
        EXPECT_TRUE (render.out.contains ("rack: instrument = MDA E-Piano")) << render.out;
        EXPECT_TRUE (render.out.contains ("rack: amp-cabinet = Cabinet 1 (1_1801053456648607582)")) << render.out;
        EXPECT_TRUE (render.out.contains ("rack: warning: Could not load No Such Tool into tool")) << render.out;

        // The patch's Transposer: every note an octave up, at its time.
        EXPECT_EQ (pitchesOf (render), shifted (pitchesOf (plain), 12)) << patch;

        // The patch's instrument plays through the cabinet: sound, finite, not clipped.
        double outputRate = 0.0;
        const auto output = readAudioFile (audioFile, outputRate);
        ASSERT_GT (output.getNumSamples(), 0);
        const auto peak = output.getMagnitude (0, 0, output.getNumSamples());
        EXPECT_GT (peak, 0.01f) << patch;
        EXPECT_LT (peak, 4.0f) << patch;
    }
}

TEST (RenderPatch, ARenderOfAPatchLeavesThePatchTheNextStartLoads)
{
    const auto home = makeTemporaryFolder ("render-patch-settings");
    const auto patches = userFolderOf (home).getChildFile ("BassPatches");
    ASSERT_TRUE (patches.createDirectory());
    ASSERT_TRUE (patches.getChildFile ("My Tone.opatch").replaceWithText ("<patch><legato value=\"40\"/></patch>"));
    ASSERT_TRUE (patches.getChildFile ("Other Tone.opatch").replaceWithText ("<patch/>"));
    const auto settings = userFolderOf (home).getChildFile (PELVANORE_PRODUCT_NAME ".settings");
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<PROPERTIES><VALUE name=\"patch\" val=\"My Tone\"/></PROPERTIES>\n"));

    const auto storedPatch = [&settings] {
        if (const auto document = juce::parseXML (settings))
            for (auto* value : document->getChildIterator())
                if (value->getStringAttribute ("name") == "patch")
                    return value->getStringAttribute ("val");

        return juce::String ("(none)");
    };

    for (const juce::String patch : { "Rhodes", "Other Tone", "Default" })
    {
        const auto render = runRenderer ({ "--patch", patch, exampleRecording.getFullPathName() }, true, home);
        ASSERT_EQ (render.exitCode, 0) << patch << ": " << render.err;
        EXPECT_TRUE (render.out.contains ("rack: patch " + patch)) << render.out;
        EXPECT_EQ (storedPatch(), "My Tone") << "after a render of " << patch;
    }
}

TEST (RenderPatch, APatchThatCannotBeReadFailsWithTheReason)
{
    const auto work = makeTemporaryFolder ("render-patch-bad");

    struct Case
    {
        const char* fileName;
        const char* text;
        const char* reason;
    };

    const Case cases[] = {
        { "broken.opatch", "<patch><amp-64 value=\"Direct\"/>", "--patch" },
        { "other.opatch", "<preset/>", "Not a patch: preset" },
    };

    for (const auto& c : cases)
    {
        const auto file = work.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto render = runRenderer ({ "--patch", file.getFullPathName(), exampleRecording.getFullPathName() });
        EXPECT_NE (render.exitCode, 0) << c.fileName;
        EXPECT_TRUE (render.err.contains (c.reason)) << c.fileName << ": " << render.err;
    }

    const auto missing = runRenderer ({ "--patch", "No Such Patch", exampleRecording.getFullPathName() });
    EXPECT_NE (missing.exitCode, 0);
    EXPECT_TRUE (missing.err.contains ("No Such Patch")) << missing.err;
}

TEST (RenderPatch, ANameThatNamesNoPatchSaysWhatWasNotFoundAndIsNeverStored)
{
    const auto home = makeTemporaryFolder ("render-patch-names");
    const auto patches = userFolderOf (home).getChildFile ("BassPatches");
    const auto settings = userFolderOf (home).getChildFile (PELVANORE_PRODUCT_NAME ".settings");
    ASSERT_EQ (runRenderer ({ "--list-modules" }, false, home).exitCode, 0);

    // A patch file whose name is no UTF-8 text (the patch list leaves it out): as a name, such
    // bytes cannot be stored and read back.
    const std::string oddName = patches.getFullPathName().toStdString() + "/\xff\xfe.opatch";
    std::ofstream (oddName) << "<patch/>";
    ASSERT_TRUE (
        juce::File (patches.getFullPathName() + "/" + juce::String::fromUTF8 ("\xff\xfe.opatch")).existsAsFile());

    struct Case
    {
        juce::String patch;
        juce::StringArray said;
    };

    const Case cases[] = {
        { "../Dunmerro",
          { "--patch ../Dunmerro: there is no patch file ",
            ", and no patch of that name in the patches folder " + patches.getFullPathName() + ": ",
            "\"..\" cannot be a part of a patch name: a patch name stays inside the patches folder" } },
        { juce::String::fromUTF8 ("\xff\xfe"), { "--patch \\xff\\xfe: ", ": the name is not UTF-8 text" } },
        { "No Such Patch", { "there is no file " + patches.getChildFile ("No Such Patch.opatch").getFullPathName() } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.patch);
        const auto render = runRenderer ({ "--patch", c.patch, exampleRecording.getFullPathName() }, true, home);
        EXPECT_NE (render.exitCode, 0);

        for (const auto& part : c.said)
            EXPECT_TRUE (render.err.contains (part)) << part << "\n" << render.err;

        EXPECT_FALSE (render.err.contains ("no file is named")) << render.err;
        EXPECT_FALSE (settings.loadFileAsString().contains ("&#")) << "no such name is stored";
    }

    // A stored name that names no patch (as one stored by an older version): the start says why
    // it plays the default patch.
    auto text = settings.loadFileAsString();
    text = text.replace ("<VALUE name=\"patch\" val=\"Default\"/>", "<VALUE name=\"patch\" val=\"&#15;&#14;\"/>");
    ASSERT_TRUE (text.contains ("&#15;&#14;"));
    ASSERT_TRUE (settings.replaceWithText (text));

    const auto next = runRenderer ({ exampleRecording.getFullPathName() }, true, home);
    ASSERT_EQ (next.exitCode, 0) << next.err;
    EXPECT_TRUE (next.out.contains ("patch:   Rhodes")) << next.out;
    EXPECT_TRUE (next.err.contains ("note: The patch \"??\" could not be loaded (Could not read patch ??: there is no "
                                    "file "))
        << next.err;
    EXPECT_TRUE (next.err.contains ("This start uses the patch \"Rhodes\".")) << next.err;
}

TEST (RenderPatch, EveryShippedPatchFillsItsSlotsAndPlaysTheExample)
{
    struct Case
    {
        const char* patch;
        const char* instrument; // empty: the patch plays the bass through its effects
    };

    const Case cases[] = {
        { "Bassline Playalong", "JX10 AM Synth" },
        { "Canon in D", "DX10 FM Synth" },
        { "Bass Jazz", "JX10 AM Synth" },
        { "Weeping", "JX10 AM Synth" },
        { "Bass Synth", "JX10 AM Synth" },
        { "Sub bass", "JX10 AM Synth" },
        { "Drawbar Bass", "JX10 AM Synth" },
        { "Glide Synth", "JX10 AM Synth" },
        { "Deep Feedback", "" },
        { "Fretless Synth", "JX10 AM Synth" },
        { "Percussive", "DX10 FM Synth" },
        { "Pianoman", "MDA Piano" },
        { "Rhodes", "MDA E-Piano" },
        { "Test Piano", "MDA Piano" },
    };

    // One home for every render: its first run writes the presets.
    const auto home = makeTemporaryFolder ("render-shipped-patches");
    const auto work = makeTemporaryFolder ("render-shipped-patches-audio");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.patch);
        const auto audioFile = work.getChildFile (juce::String (c.patch).replaceCharacter (' ', '-') + ".wav");
        const auto render = runRenderer (
            { "--patch", c.patch, "--audio", audioFile.getFullPathName(), exampleRecording.getFullPathName() }, true,
            home);
        ASSERT_EQ (render.exitCode, 0) << render.err;

        EXPECT_FALSE (render.out.contains ("rack: warning")) << render.out;
        if (*c.instrument != '\0')
            EXPECT_TRUE (render.out.contains ("rack: instrument = " + juce::String (c.instrument))) << render.out;

        double outputRate = 0.0;
        const auto output = readAudioFile (audioFile, outputRate);
        ASSERT_GT (output.getNumSamples(), 0);

        float peak = 0.0f;
        for (int channel = 0; channel < output.getNumChannels(); ++channel)
        {
            const auto range = output.findMinMax (channel, 0, output.getNumSamples());
            ASSERT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd()));
            peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
        }

        EXPECT_GT (peak, 0.01f);

        // Every shipped patch plays the example below full scale, with half a decibel to spare.
        const auto peakDb = juce::Decibels::gainToDecibels (peak, -200.0f);
        EXPECT_LT (peakDb, -0.5f);
        double squares = 0.0;
        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                squares += juce::square ((double) output.getSample (channel, i));
        const auto rms = std::sqrt (squares / ((double) output.getNumChannels() * output.getNumSamples()));
        std::cout << "level: " << c.patch << ": peak " << peakDb << " dBFS, RMS "
                  << juce::Decibels::gainToDecibels (rms, -200.0) << " dBFS\n";
    }
}
