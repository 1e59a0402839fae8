// The renderer with an engine instrument in the instrument slot, as a user runs it on the bundled
// example: the recognised bass line played by the electric piano, the piano, the FM synthesizer's
// "Sine Bass" and a JX10 bass sound, each set up through the renderer's own --set options. What
// comes out is measured against the notes the renderer wrote: each note's fundamental in tune
// with the recognised pitch (in the octave the sound is set to), silence before the first note,
// and the sound dying away after note-offs.

#include "../support/Fundamental.h"
#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace
{
using namespace render;

constexpr double toleranceCents = 15.0;
constexpr double attackMs = 40.0; // the note's onset and the previous note's release settle

/** An instrument as the renderer sets it up: its parameters by name, and the octave it then
    sounds in relative to the keys it is played with. */
struct Setup
{
    const char* label;
    const char* instrument;
    std::vector<std::pair<const char*, const char*>> parameters;
    int octaves;
};

const std::vector<Setup>& setups()
{
    static const std::vector<Setup> list {
        { "MDAEPiano", "MDA E-Piano", {}, 0 },
        { "MDAPiano", "MDA Piano", {}, 0 },
        // The FM synthesizer's "Sine Bass" (program 17), an octave below the keys.
        { "DX10SineBass",
          "DX10 FM Synth",
          { { "Attack", "0" },
            { "Decay", "0.6" },
            { "Release", "0.49" },
            { "Coarse", "0.17" },
            { "Fine", "0.151" },
            { "Mod Init", "0.099" },
            { "Mod Dec", "0.4" },
            { "Mod Sus", "0" },
            { "Mod Rel", "0.9" },
            { "Mod Vel", "0.5" },
            { "Vibrato", "0" },
            { "Octave", "0.4" },
            { "FineTune", "0.5" },
            { "Waveform", "0.118" },
            { "Mod Thru", "0.013" },
            { "LFO Rate", "0.5" } },
          -1 },
        // The JX10's "303 Square Bass" (program 14, two octaves below the keys) with its Octave at 0.
        { "JX10SquareBass",
          "JX10 AM Synth",
          { { "OSC Mix", "0.75" },    { "OSC Tune", "0.51" },  { "OSC Fine", "0.5" },  { "Glide", "0.83" },
            { "Glide Rate", "0.49" }, { "Glide Bend", "0.5" }, { "VCF Freq", "0.55" }, { "VCF Reso", "0.75" },
            { "VCF Env", "0.69" },    { "VCF LFO", "0.35" },   { "VCF Vel", "0.5" },   { "VCF Att", "0.14" },
            { "VCF Dec", "0.49" },    { "VCF Sus", "0" },      { "VCF Rel", "0.39" },  { "ENV Att", "0" },
            { "ENV Dec", "0.8" },     { "ENV Sus", "1" },      { "ENV Rel", "0.24" },  { "LFO Rate", "0.26" },
            { "Vibrato", "0.49" },    { "Noise", "0" },        { "Octave", "0.5" },    { "Tuning", "0.5" } },
          0 },
    };
    return list;
}

const Setup& setupOf (const juce::String& label)
{
    for (const auto& setup : setups())
        if (label == setup.label)
            return setup;
    throw std::logic_error ("no such setup");
}

struct Rendered
{
    Render run;
    std::vector<Note> notes;
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
};

class RenderInstruments : public ::testing::TestWithParam<const char*>
{
protected:
    static void SetUpTestSuite()
    {
        renders = new std::map<juce::String, Rendered>();

        for (const auto& setup : setups())
        {
            auto& rendered = (*renders)[setup.label];
            const auto audioFile = makeTemporaryFolder ("render-instrument").getChildFile ("out.wav");
            juce::StringArray arguments { "--slot", juce::String ("instrument=") + setup.instrument };
            for (const auto& [parameter, value] : setup.parameters)
                arguments.addArray ({ "--set", juce::String ("instrument:") + parameter + "=" + value });
            arguments.addArray ({ "--audio", audioFile.getFullPathName(), exampleRecording.getFullPathName() });

            rendered.run = runRenderer (arguments);
            if (const auto midi = readMidiFile (rendered.run.midiFile))
                rendered.notes = notesOf (*midi);
            rendered.audio = readAudioFile (audioFile, rendered.rate);
        }
    }

    static void TearDownTestSuite()
    {
        delete renders;
        renders = nullptr;
    }

    static const Rendered& get (const juce::String& label) { return renders->at (label); }

    static int sampleAt (const Rendered& r, double ms)
    {
        return juce::jlimit (0, r.audio.getNumSamples(), (int) (ms * r.rate / 1000.0));
    }

    /** The RMS of channel 0 between two times. */
    static double levelBetween (const Rendered& r, double fromMs, double toMs)
    {
        const auto from = sampleAt (r, fromMs), to = sampleAt (r, toMs);
        return fixtures::rms (r.audio.getReadPointer (0) + from, to - from);
    }

    static std::map<juce::String, Rendered>* renders;
};

std::map<juce::String, Rendered>* RenderInstruments::renders = nullptr;
} // namespace

TEST_P (RenderInstruments, TheRenderSucceedsWithTheInstrumentInItsSlot)
{
    const auto& r = get (GetParam());
    const auto& setup = setupOf (GetParam());
    ASSERT_EQ (r.run.exitCode, 0) << r.run.err;
    EXPECT_TRUE (r.run.out.contains (juce::String ("rack: instrument = ") + setup.instrument)) << r.run.out;
    for (const auto& [parameter, value] : setup.parameters)
        EXPECT_TRUE (r.run.out.contains (juce::String ("rack: instrument ") + parameter)) << parameter;
    EXPECT_EQ (r.audio.getNumChannels(), 2);
    EXPECT_EQ (r.notes.size(), 15u) << "the example's fifteen notes";
}

TEST_P (RenderInstruments, EachNotesFundamentalIsTheRecognisedPitch)
{
    const auto& r = get (GetParam());
    ASSERT_FALSE (r.notes.empty());
    const auto octaves = setupOf (GetParam()).octaves;

    for (size_t i = 0; i < r.notes.size(); ++i)
    {
        const auto& note = r.notes[i];
        const auto end = i + 1 < r.notes.size() ? std::min (note.endMs, r.notes[i + 1].startMs) : note.endMs;
        const auto from = sampleAt (r, note.startMs + attackMs), to = sampleAt (r, end);
        const auto expected = fixtures::midiToHz (note.pitch + 12 * octaves);

        const auto found =
            fixtures::measureFundamental (r.audio.getReadPointer (0) + from, to - from, r.rate, expected);
        const auto cents = fixtures::centsBetween (found.hz, expected);
        std::cout << GetParam() << ": note " << i << " pitch " << note.pitch << " " << note.startMs << "-" << note.endMs
                  << " ms: " << cents << " cents\n";
        EXPECT_GT (found.hz, 0.0) << "note " << i << " (" << note.pitch << ")";
        EXPECT_NEAR (cents, 0.0, toleranceCents) << "note " << i << " (" << note.pitch << ")";
    }
}

TEST_P (RenderInstruments, ItIsSilentBeforeTheFirstNote)
{
    const auto& r = get (GetParam());
    ASSERT_FALSE (r.notes.empty());

    const auto before = sampleAt (r, r.notes.front().startMs);
    ASSERT_GT (before, 0);
    EXPECT_EQ (r.audio.getMagnitude (0, before), 0.0f);
    EXPECT_GT (levelBetween (r, r.notes.front().startMs, r.notes.front().startMs + 100.0), 1.0e-3);
}

TEST_P (RenderInstruments, TheSoundDiesAwayAfterNoteOffs)
{
    const auto& r = get (GetParam());
    ASSERT_FALSE (r.notes.empty());

    // Between notes: the level falls in the gap after a note-off.
    int gaps = 0;
    for (size_t i = 0; i + 1 < r.notes.size(); ++i)
    {
        const auto& note = r.notes[i];
        const auto gapMs = r.notes[i + 1].startMs - note.endMs;
        if (gapMs < 30.0)
            continue;

        ++gaps;
        const auto held = levelBetween (r, note.endMs - 20.0, note.endMs);
        const auto released = levelBetween (r, note.endMs + gapMs - 15.0, note.endMs + gapMs);
        std::cout << GetParam() << ": gap after note " << i << ": " << gapMs << " ms, " << held << " -> " << released
                  << "\n";
        EXPECT_LT (released, held) << "note " << i;
    }
    EXPECT_GT (gaps, 5);

    // After the last note: the release runs out to silence by the end of the recording.
    const auto& last = r.notes.back();
    const auto held = levelBetween (r, last.endMs - 100.0, last.endMs);
    const auto soon = levelBetween (r, last.endMs + 100.0, last.endMs + 200.0);
    const auto late = levelBetween (r, last.endMs + 1000.0, last.endMs + 1100.0);
    std::cout << GetParam() << ": after the last note " << held << " -> " << soon << " -> " << late << "\n";
    EXPECT_LT (soon, held / 2.0);
    EXPECT_LT (late, held / 100.0);
}

INSTANTIATE_TEST_SUITE_P (, RenderInstruments,
                          ::testing::Values ("MDAEPiano", "MDAPiano", "DX10SineBass", "JX10SquareBass"),
                          [] (const auto& info) { return std::string (info.param); });

TEST (RenderInstrumentsWithout, NoInstrumentLeavesTheOutputSilent)
{
    // The instrument's sound is all there is: without one the rack plays nothing of the input.
    const auto audioFile = makeTemporaryFolder ("render-silent").getChildFile ("out.wav");
    const auto run = runRenderer ({ "--audio", audioFile.getFullPathName(), exampleRecording.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    double rate = 0.0;
    const auto audio = readAudioFile (audioFile, rate);
    ASSERT_GT (audio.getNumSamples(), 0);
    EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
}
