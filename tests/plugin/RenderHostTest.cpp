// What a musician meets first, through the renderer as a user runs it:
//  - a recording whose bass is on another channel than the first two: --channel plays it, and
//    without it the renderer warns that the channels it plays are silent while another is not;
//  - a host rate no recogniser runs at: the plug-in hears its input resampled and sends the line;
//  - the settings: an unreadable file is kept beside the new one and said once, a file that
//    cannot be written is said;
//  - the patch the next start loads: eight renders overlapping in one home, and a render killed
//    with SIGKILL, never change it.

#include "RenderRunner.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using namespace render;

const std::vector<int> examplePitches { 28, 28, 31, 33, 38, 40, 45, 33, 36, 35, 43, 43, 47, 40, 28 };

/** Writes the samples as a 16-bit WAV file of their channels. */
juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate)
{
    auto out = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (out.get(), rate, (unsigned int) samples.getNumChannels(), 16, {}, 0));

    if (writer != nullptr)
    {
        out.release();
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }

    return file;
}

/** The settings folder of a render's home. */
juce::File settingsFolderOf (const juce::File& home)
{
    return home.getChildFile (".config/Pelvanore");
}

juce::String settingOf (const juce::File& home, const juce::String& key)
{
    juce::PropertiesFile::Options options;
    return juce::PropertiesFile (settingsFolderOf (home).getChildFile (PELVANORE_PRODUCT_NAME ".settings"), options)
        .getValue (key, "<missing>");
}

int countOf (const juce::String& text, const juce::String& line)
{
    int count = 0;
    for (int at = text.indexOf (line); at >= 0; at = text.indexOf (at + 1, line))
        ++count;
    return count;
}
} // namespace

TEST (RenderHost, AChosenChannelIsPlayedAndSilentChannelsAreWarnedOf)
{
    double rate = 0.0;
    const auto example = readAudioFile (exampleRecording, rate);
    ASSERT_GT (example.getNumSamples(), 0);

    // An eight-channel session file with the bass on channel 3 only.
    juce::AudioBuffer<float> session (8, example.getNumSamples());
    session.clear();
    session.copyFrom (2, 0, example, 0, 0, example.getNumSamples());

    const auto folder = makeTemporaryFolder ("render-channels");
    const auto file = writeWav (folder.getChildFile ("session.wav"), session, rate);

    const auto unchosen = runRenderer ({ file.getFullPathName() });
    EXPECT_EQ (unchosen.exitCode, 0) << unchosen.err;
    EXPECT_TRUE (unchosen.err.contains (
        "pelvanore_render: warning: channels 1 and 2 of session.wav are silent, but channel 3 is not: "
        "--channel 3 plays it"))
        << unchosen.err;
    EXPECT_TRUE (pitchesOf (unchosen).empty());

    const auto chosen = runRenderer ({ "--channel", "3", file.getFullPathName() });
    EXPECT_EQ (chosen.exitCode, 0) << chosen.err;
    EXPECT_FALSE (chosen.err.contains ("warning")) << chosen.err;
    EXPECT_TRUE (chosen.out.contains ("channel 3 into both inputs")) << chosen.out;
    EXPECT_EQ (pitchesOf (chosen), examplePitches) << chosen.out;

    const auto missing = runRenderer ({ "--channel", "9", file.getFullPathName() });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_TRUE (missing.err.contains ("session.wav has 8 channels, no channel 9")) << missing.err;
    EXPECT_FALSE (missing.midiFile.exists());

    // A silent channel chosen while another carries the bass is warned of too.
    const auto wrong = runRenderer ({ "--channel", "5", file.getFullPathName() });
    EXPECT_TRUE (wrong.err.contains ("channel 5 of session.wav is silent, but channel 3 is not")) << wrong.err;
}

TEST (RenderHost, ARecordingAtARateNoRecogniserRunsAtIsHeardResampled)
{
    const auto result = runRenderer ({ "--rate", "32000", exampleRecording.getFullPathName() });

    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.contains ("host:    32000 Hz")) << result.out;
    EXPECT_TRUE (result.out.contains ("the recogniser hears the input resampled to 48000 Hz")) << result.out;
    EXPECT_EQ (pitchesOf (result), examplePitches) << result.out;
}

TEST (RenderHost, AnUnreadableSettingsFileIsKeptBesideTheNewOneAndSaidOnce)
{
    const auto home = makeTemporaryFolder ("render-home");
    const auto folder = settingsFolderOf (home);
    folder.createDirectory();
    const auto settings = folder.getChildFile (PELVANORE_PRODUCT_NAME ".settings");
    settings.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"patch\" val=\"St");

    auto first = startRenderer ({ exampleRecording.getFullPathName() }, home);
    const auto said = finishRender (*first);
    EXPECT_EQ (said.exitCode, 0) << said.err;
    EXPECT_TRUE (said.err.contains ("note: The settings file could not be read (")) << said.err;
    EXPECT_TRUE (said.err.contains ("). It is kept as " + settings.getFullPathName() + ".unreadable")) << said.err;
    EXPECT_TRUE (folder.getChildFile (PELVANORE_PRODUCT_NAME ".settings.unreadable").existsAsFile());
    EXPECT_TRUE (settings.existsAsFile());

    auto second = startRenderer ({ exampleRecording.getFullPathName() }, home);
    const auto quiet = finishRender (*second);
    EXPECT_EQ (quiet.exitCode, 0) << quiet.err;
    EXPECT_FALSE (quiet.err.contains ("note:")) << quiet.err;
}

TEST (RenderHost, SettingsThatCannotBeSavedAreSaid)
{
    const auto home = makeTemporaryFolder ("render-home");
    const auto settings = settingsFolderOf (home).getChildFile (PELVANORE_PRODUCT_NAME ".settings");

    // A folder where the file belongs refuses every save, as a full disk or a read-only folder do.
    ASSERT_TRUE (settings.createDirectory());

    auto running = startRenderer ({ exampleRecording.getFullPathName() }, home);
    const auto result = finishRender (*running);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (countOf (result.err, "note: The settings file " + settings.getFullPathName()
                                        + " cannot be read or saved (it is a folder, not a file)"),
               1)
        << result.err;
    EXPECT_EQ (countOf (result.err, "note:"), 1) << "said once: " << result.err;
}

TEST (RenderHost, OverlappingRendersAndAKillNeverChangeTheStartupPatch)
{
    const auto home = makeTemporaryFolder ("render-home");
    const auto folder = settingsFolderOf (home);
    const auto patches = folder.getChildFile ("BassPatches");
    patches.createDirectory();
    patches.getChildFile ("Stage.opatch").replaceWithText ("<patch><master-gain value=\"1.25\"/></patch>\n");

    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (folder.getChildFile (PELVANORE_PRODUCT_NAME ".settings"), options);
        file.setValue ("patch", "Stage");
        ASSERT_TRUE (file.save());
    }

    // A second of the example is enough: the renders overlap from start-up to exit.
    double rate = 0.0;
    auto take = readAudioFile (exampleRecording, rate);
    take.setSize (1, (int) rate, true);
    const auto shortTake = writeWav (makeTemporaryFolder ("render-take").getChildFile ("take.wav"), take, rate);

    constexpr int overlapping = 8;
    std::vector<std::unique_ptr<RunningRender>> renders;

    for (int i = 0; i < overlapping; ++i)
        renders.push_back (startRenderer ({ shortTake.getFullPathName() }, home));

    // (The renders' shared log file is no witness: the lines of processes writing at once may
    // overwrite each other. Each render says which patch its start-up loaded.)
    for (auto& running : renders)
    {
        const auto result = finishRender (*running);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.out.contains ("patch:   Stage\n")) << result.out;
    }

    EXPECT_EQ (settingOf (home, "patch"), "Stage");

    // A render killed once its patch is loaded, as a crash or a kill outside the load ends it.
    auto killed = startRenderer ({ "--block", "1", exampleRecording.getFullPathName() }, home);

    for (int waited = 0; ! killed->outFile.loadFileAsString().contains ("patch:") && waited < 600; ++waited)
        juce::Thread::sleep (100);

    ASSERT_TRUE (killed->outFile.loadFileAsString().contains ("patch:   Stage\n"))
        << killed->outFile.loadFileAsString();
    ASSERT_TRUE (killed->process.isRunning());
    ASSERT_TRUE (killed->killRenderer()); // SIGKILL
    killed->process.waitForProcessToFinish (10000);
    EXPECT_EQ (settingOf (home, "patch"), "Stage");

    auto after = startRenderer ({ shortTake.getFullPathName() }, home);
    const auto result = finishRender (*after);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.contains ("patch:   Stage\n")) << result.out;
    EXPECT_FALSE (result.err.contains ("note:")) << result.err;
    EXPECT_EQ (settingOf (home, "patch"), "Stage");
}
