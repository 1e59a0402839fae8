// The command-line renderer on the bundled example, through the three builds of the plug-in: the
// processor linked into the tool, the built VST3 bundle and the built LV2 bundle (both through
// JUCE's plug-in hosting). Each render runs once, in a home of its own, and is then checked:
//  - it succeeds, lists what it sent and writes a standard MIDI file that JUCE reads back;
//  - the three builds send the same MIDI, message for message and sample for sample;
//  - the notes follow the line the example was rendered from (examples/bass-line.mid);
//  - a recording resampled to 48 kHz gives the same line;
//  - the plug-in writes only into its settings folder of that home.
// The edition option runs the guitar recognisers on a file: a chord gives its pitch set, a line
// its notes in order. And bad input (missing file, not audio, unsupported rate, bad options) fails
// with a message on standard error, a non-zero exit and nothing written.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
using namespace render;

const juce::File vst3Bundle (PELVANORE_VST3_BUNDLE);
const juce::File exampleScore (PELVANORE_SOURCE_DIR "/examples/bass-line.mid");

constexpr double shortNoteMs = 30.0;      // shorter notes are flickers of the tracking
constexpr double latestOnsetMs = 150.0;   // a note may start this long after its written onset
constexpr double earliestOnsetMs = -20.0; // ... or this much before it
constexpr int mostFlickers = 0;           // the example's line comes out without a flicker

juce::String describeLine (const std::vector<Note>& notes)
{
    juce::StringArray words;

    for (const auto& note : notes)
        words.add (juce::String (note.pitch) + "@" + juce::String (juce::roundToInt (note.startMs)) + "+"
                   + juce::String (juce::roundToInt (note.lengthMs())));

    return words.joinIntoString (" ");
}
} // namespace

//==============================================================================
class RenderExample : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        renders = new std::map<juce::String, Render>();
        (*renders)["linked in"] = runRenderer ({ exampleRecording.getFullPathName() });
        (*renders)["VST3"] =
            runRenderer ({ "--vst3", vst3Bundle.getFullPathName(), exampleRecording.getFullPathName() });
        (*renders)["LV2"] = runRenderer ({ "--lv2", lv2Bundle.getFullPathName(), exampleRecording.getFullPathName() });
        (*renders)["48 kHz"] = runRenderer ({ "--rate", "48000", exampleRecording.getFullPathName() });
    }

    static void TearDownTestSuite()
    {
        delete renders;
        renders = nullptr;
    }

    static const Render& render (const juce::String& name) { return renders->at (name); }

    static std::vector<Note> expectedLine()
    {
        auto score = readMidiFile (exampleScore);
        return score != nullptr ? notesOf (*score) : std::vector<Note>();
    }

    /** The render's notes against the example's line: every written note is matched, in order,
        by a note of its pitch that starts near its onset; every note that is not a flicker is
        one of those. Returns the number of flickers. */
    static int expectTheExamplesLine (const juce::String& name)
    {
        const auto& result = render (name);
        auto midi = readMidiFile (result.midiFile);
        EXPECT_NE (midi, nullptr) << name;

        if (midi == nullptr)
            return 0;

        const auto expected = expectedLine();
        const auto recognised = notesOf (*midi);
        EXPECT_EQ (expected.size(), 15u);

        std::cout << "[ " << name << " ] written line:    " << describeLine (expected) << "\n"
                  << "[ " << name << " ] recognised line: " << describeLine (recognised) << std::endl;

        size_t next = 0;
        int flickers = 0;

        for (const auto& note : recognised)
        {
            const bool matches = next < expected.size() && note.pitch == expected[next].pitch
                                 && note.startMs - expected[next].startMs >= earliestOnsetMs
                                 && note.startMs - expected[next].startMs <= latestOnsetMs;

            if (matches && note.lengthMs() >= shortNoteMs)
                ++next;
            else if (note.lengthMs() < shortNoteMs)
                ++flickers;
            else
                ADD_FAILURE() << name << ": a note of " << note.pitch << " at " << note.startMs << " ms lasting "
                              << note.lengthMs() << " ms is not the next note of the line ("
                              << (next < expected.size() ? juce::String (expected[next].pitch) + " at "
                                                               + juce::String (expected[next].startMs) + " ms"
                                                         : juce::String ("none left"))
                              << ")";
        }

        EXPECT_EQ (next, expected.size()) << name << ": only " << next << " notes of the line were recognised";
        return flickers;
    }

    static std::map<juce::String, Render>* renders;
};

std::map<juce::String, Render>* RenderExample::renders = nullptr;

TEST_F (RenderExample, EachBuildRendersTheExampleAndListsWhatItSent)
{
    for (const auto* name : { "linked in", "VST3", "LV2" })
    {
        const auto& result = render (name);
        ASSERT_EQ (result.exitCode, 0) << name << "\n" << result.out << result.err;

        EXPECT_TRUE (result.out.contains ("plug-in: " PELVANORE_PRODUCT_NAME)) << result.out;
        EXPECT_TRUE (result.out.contains ("host:    44100 Hz, blocks of 512 samples")) << result.out;
        EXPECT_TRUE (result.out.contains ("start-up: recognition on")) << result.out;
        EXPECT_TRUE (result.out.contains ("note-on   E1 (28)")) << result.out;
        EXPECT_TRUE (result.out.contains ("note-off  E1 (28)")) << result.out;
        EXPECT_TRUE (result.out.contains ("recognised ")) << result.out;
        EXPECT_TRUE (result.out.contains ("MIDI file: " + result.midiFile.getFullPathName())) << result.out;
    }
}

TEST_F (RenderExample, EachBuildWritesAStandardMidiFileThatReadsBack)
{
    for (const auto* name : { "linked in", "VST3", "LV2" })
    {
        const auto& result = render (name);
        juce::FileInputStream in (result.midiFile);
        ASSERT_TRUE (in.openedOk()) << name;

        juce::MidiFile midi;
        int fileType = -1;
        ASSERT_TRUE (midi.readFrom (in, true, &fileType)) << name;
        EXPECT_EQ (fileType, 1);
        EXPECT_EQ (midi.getTimeFormat(), 960);
        ASSERT_EQ (midi.getNumTracks(), 1);

        juce::MidiMessageSequence tempos;
        midi.findAllTempoEvents (tempos);
        ASSERT_EQ (tempos.getNumEvents(), 1);
        EXPECT_DOUBLE_EQ (tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.5);

        // The listing has a line for every message of the file.
        const auto messages = channelMessages (midi);
        int listed = 0;

        for (const auto& line : juce::StringArray::fromLines (result.out))
            if (line.containsWholeWord ("ms") && line.contains ("ch "))
                ++listed;

        EXPECT_GT (messages.size(), 0) << name;
        EXPECT_EQ (listed, messages.size()) << name << "\n" << result.out;

        // Every note that starts also ends.
        juce::MidiMessageSequence track (*midi.getTrack (0));
        track.updateMatchedPairs();

        for (const auto* holder : track)
            if (holder->message.isNoteOn())
                EXPECT_NE (holder->noteOffObject, nullptr) << name << ": note " << holder->message.getNoteNumber();
    }
}

TEST_F (RenderExample, TheThreeBuildsSendTheSameMidi)
{
    const auto linkedIn = readMidiFile (render ("linked in").midiFile);
    ASSERT_NE (linkedIn, nullptr);

    for (const auto* name : { "VST3", "LV2" })
    {
        const auto hosted = readMidiFile (render (name).midiFile);
        ASSERT_NE (hosted, nullptr) << name;
        EXPECT_EQ (channelMessages (*hosted).joinIntoString ("\n"), channelMessages (*linkedIn).joinIntoString ("\n"))
            << "the " << name << " bundle sent other MIDI than the plug-in linked in";
    }
}

TEST_F (RenderExample, TheNotesFollowTheExamplesLine)
{
    for (const auto* name : { "linked in", "VST3", "LV2" })
        EXPECT_LE (expectTheExamplesLine (name), mostFlickers) << name;
}

TEST_F (RenderExample, ARecordingResampledTo48kHzGivesTheSameLine)
{
    const auto& result = render ("48 kHz");
    ASSERT_EQ (result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE (result.out.contains ("host:    48000 Hz, blocks of 512 samples, recording resampled")) << result.out;
    EXPECT_LE (expectTheExamplesLine ("48 kHz"), mostFlickers);
}

TEST_F (RenderExample, ThePlugInWritesOnlyIntoItsSettingsFolder)
{
    for (const auto* name : { "linked in", "VST3", "LV2" })
    {
        const auto files = filesBelow (render (name).home);
        EXPECT_TRUE (files.contains (".config/Pelvanore/" PELVANORE_PRODUCT_NAME ".settings")) << name;

        // System libraries may keep caches of their own (dconf, for one, in ~/.cache/dconf).
        for (const auto& file : files)
            EXPECT_TRUE (file.startsWith (".config/Pelvanore/") || file.startsWith (".cache/")) << name << ": " << file;
    }
}

//==============================================================================
namespace
{
/** Writes a mono 16-bit WAV file of samples at rate. */
juce::File writeMonoWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate)
{
    file.deleteFile();
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (out.get(), rate, 1, 16, {}, 0));

    // The writer owns the stream once it is made.
    if (writer != nullptr)
    {
        out.release();
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }

    return file;
}

/** A WAV file of a second of a quiet tone at rate. */
juce::File writeToneWav (const juce::File& file, double rate)
{
    juce::AudioBuffer<float> tone (1, (int) rate);

    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.1f * std::sin (juce::MathConstants<float>::twoPi * 55.0f * (float) i / (float) rate));

    return writeMonoWav (file, tone, rate);
}

/** A guitar-like recording at 44.1 kHz: each note is eight harmonic partials decaying over a
    second, started at its onset and damped at its end. */
struct GuitarNote
{
    int pitch;
    double startSeconds, endSeconds;
};

juce::File writeGuitarWav (const juce::File& file, std::initializer_list<GuitarNote> notes, double lengthSeconds)
{
    constexpr double rate = 44100.0;
    constexpr int numPartials = 8;
    constexpr double decaySeconds = 1.0;
    constexpr double dampSeconds = 0.006;
    constexpr float noteLevel = 0.12f;

    juce::AudioBuffer<float> take (1, (int) (lengthSeconds * rate));
    take.clear();

    for (const auto& note : notes)
    {
        const double f0 = 440.0 * std::pow (2.0, (note.pitch - 69) / 12.0);

        for (int i = (int) (note.startSeconds * rate); i < take.getNumSamples(); ++i)
        {
            const double t = i / rate - note.startSeconds;
            const double sinceEnd = i / rate - note.endSeconds;
            double envelope =
                std::exp (-t / decaySeconds) * (sinceEnd > 0.0 ? std::exp (-sinceEnd / dampSeconds) : 1.0);
            double value = 0.0;

            for (int k = 1; k <= numPartials; ++k)
                value += std::sin (juce::MathConstants<double>::twoPi * k * f0 * t) / k;

            take.addSample (0, i, noteLevel * (float) (envelope * value));
        }
    }

    return writeMonoWav (file, take, rate);
}

} // namespace

TEST (RenderGuitar, TheEditionOptionRunsTheGuitarRecognisersOnAFile)
{
    const auto folder = makeTemporaryFolder ("render-guitar");
    const auto chord = writeGuitarWav (folder.getChildFile ("e-major.wav"),
                                       { { 52, 0.1, 1.2 }, { 56, 0.1, 1.2 }, { 59, 0.1, 1.2 } }, 1.6);
    const auto line = writeGuitarWav (folder.getChildFile ("a-minor-line.wav"),
                                      { { 57, 0.1, 0.6 }, { 60, 0.6, 1.1 }, { 64, 1.1, 1.6 } }, 2.0);

    const auto poly = runRenderer ({ "--edition", "guitar", chord.getFullPathName() });
    ASSERT_EQ (poly.exitCode, 0) << poly.err;
    EXPECT_TRUE (poly.out.contains ("recogniser: guitar, up to six pitches at once")) << poly.out;
    auto chordPitches = pitchesOf (poly);
    std::sort (chordPitches.begin(), chordPitches.end());
    EXPECT_EQ (chordPitches, (std::vector<int> { 52, 56, 59 })) << poly.out;

    const auto mono = runRenderer ({ "--edition", "guitar", "--mode", "mono", line.getFullPathName() });
    ASSERT_EQ (mono.exitCode, 0) << mono.err;
    EXPECT_TRUE (mono.out.contains ("recogniser: guitar, one note at a time")) << mono.out;
    EXPECT_EQ (pitchesOf (mono), (std::vector<int> { 57, 60, 64 })) << mono.out;
}

TEST (RenderErrors, BadInputFailsWithAMessageAndWritesNothing)
{
    const auto folder = makeTemporaryFolder ("render-input");
    const auto text = folder.getChildFile ("words.wav");
    text.replaceWithText ("these are words, not samples\n");
    const auto lowRate = writeToneWav (folder.getChildFile ("low-rate.wav"), 4000.0);
    const auto example = exampleRecording.getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        juce::String message;
    };

    const Case cases[] {
        { { folder.getChildFile ("missing.flac").getFullPathName() }, 1, "missing.flac does not exist" },
        { { folder.getFullPathName() }, 1, "is a folder, not a recording" },
        { { text.getFullPathName() }, 1, "words.wav is not a WAV or FLAC recording" },
        { { lowRate.getFullPathName() },
          1,
          "4000 Hz is not one of them (the rate of low-rate.wav; --rate resamples it)" },
        { { "--rate", "800000", example }, 2, "800000 Hz is not one of them" },
        { { "--block", "0", example }, 2, "--block must be from 1 to 16384, not 0" },
        { { "--block", "many", example }, 2, "--block needs a whole number" },
        { { "--loudly", example }, 2, "unknown option \"--loudly\"" },
        { { "--vst3", folder.getChildFile ("none.vst3").getFullPathName(), example }, 1, "there is no VST3 bundle at" },
        { { "--lv2", folder.getFullPathName(), example }, 1, "declares no LV2 plug-in" },
        { {}, 2, "no input recording given" },
        { { "--edition", "banjo", example }, 2, "--edition is \"bass\" or \"guitar\", not \"banjo\"" },
        { { "--mode", "chords", example }, 2, "--mode is \"poly\" or \"mono\", not \"chords\"" },
        { { "--edition", "bass", "--mode", "poly", example }, 2, "--mode poly needs --edition guitar" },
        { { "--edition", "guitar", "--lv2", folder.getFullPathName(), example },
          2,
          "--edition and --mode choose the recogniser of the plug-in linked into the tool" },
    };

    for (const auto& c : cases)
    {
        const auto result = runRenderer (c.arguments);
        const auto what = c.arguments.joinIntoString (" ");

        EXPECT_EQ (result.exitCode, c.exitCode) << what << "\n" << result.err;
        EXPECT_TRUE (result.err.contains ("pelvanore_render: error: ")) << what << "\n" << result.err;
        EXPECT_TRUE (result.err.contains (c.message)) << what << "\n" << result.err;
        EXPECT_FALSE (result.out.contains ("note-")) << what << "\n" << result.out;
        EXPECT_FALSE (result.midiFile.exists()) << what;
    }
}

TEST (RenderErrors, TheMidiFileNeverReplacesTheInput)
{
    const auto folder = makeTemporaryFolder ("render-input");
    const auto input = folder.getChildFile ("take.flac");
    ASSERT_TRUE (exampleRecording.copyFileTo (input));

    const auto result = runRenderer ({ "--midi", input.getFullPathName(), input.getFullPathName() }, false);

    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (result.err.contains ("the MIDI file would replace the input recording")) << result.err;
    EXPECT_EQ (input.getSize(), exampleRecording.getSize());
}

TEST (RenderErrors, AFailedRenderLeavesTheAudioFileAsItWas)
{
    // A typo in the rack's options is found after the start-up, before any output is opened: the
    // audio file the user named is untouched, and no temporary file is left beside it. A link is
    // written through in place, so it is only opened once the whole command line holds.
    const auto folder = makeTemporaryFolder ("render-audio-kept");
    const auto audio = folder.getChildFile ("take.wav");
    ASSERT_TRUE (audio.replaceWithText ("the user's own take"));
    const auto link = folder.getChildFile ("link.wav");
    ASSERT_TRUE (audio.createSymbolicLink (link, false));
    const auto example = exampleRecording.getFullPathName();

    const juce::StringArray typos[] = {
        { "--slot", "instrument=No Such Piano" },
        { "--slot", "instrument=MDA Piano", "--set", "instrument:No Such Knob=1" },
        { "--patch", "No Such Patch" },
    };

    for (const auto& output : { audio, link })
    {
        for (const auto& typo : typos)
        {
            auto arguments = typo;
            arguments.addArray ({ "--audio", output.getFullPathName(), example });
            const auto result = runRenderer (arguments, false);
            const auto what = arguments.joinIntoString (" ");

            EXPECT_NE (result.exitCode, 0) << what;
            EXPECT_EQ (audio.loadFileAsString(), "the user's own take") << what;
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << what;
        }
    }

    folder.deleteRecursively();
}

TEST (RenderErrors, HelpListsEveryOption)
{
    const auto result = runRenderer ({ "--help" }, false);

    EXPECT_EQ (result.exitCode, 0);

    for (const auto* option : { "--block SAMPLES", "--rate HZ", "--channel N", "--midi FILE", "--vst3 BUNDLE",
                                "--lv2 BUNDLE", "--edition NAME", "--mode MODE", "--help" })
        EXPECT_TRUE (result.out.contains (option)) << result.out;
}
