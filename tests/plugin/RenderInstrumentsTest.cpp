// The renderer with an engine instrument in the instrument slot, as a user runs it on the bundled
// example: the recognised bass line played by the electric piano and by the piano. What comes
// out is measured against the notes the renderer wrote: each note's fundamental in tune with the
// recognised pitch, silence before the first note, and the sound dying away after note-offs.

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

        for (const auto* instrument : { "MDA E-Piano", "MDA Piano" })
        {
            auto& rendered = (*renders)[instrument];
            const auto audioFile = makeTemporaryFolder ("render-instrument").getChildFile ("out.wav");
            rendered.run = runRenderer ({ "--slot", juce::String ("instrument=") + instrument, "--audio",
                                          audioFile.getFullPathName(), exampleRecording.getFullPathName() });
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

    static const Rendered& get (const juce::String& name) { return renders->at (name); }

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
    ASSERT_EQ (r.run.exitCode, 0) << r.run.err;
    EXPECT_TRUE (r.run.out.contains (juce::String ("rack: instrument = ") + GetParam())) << r.run.out;
    EXPECT_EQ (r.audio.getNumChannels(), 2);
    EXPECT_EQ (r.notes.size(), 15u) << "the example's fifteen notes";
}

TEST_P (RenderInstruments, EachNotesFundamentalIsTheRecognisedPitch)
{
    const auto& r = get (GetParam());
    ASSERT_FALSE (r.notes.empty());

    for (size_t i = 0; i < r.notes.size(); ++i)
    {
        const auto& note = r.notes[i];
        const auto end = i + 1 < r.notes.size() ? std::min (note.endMs, r.notes[i + 1].startMs) : note.endMs;
        const auto from = sampleAt (r, note.startMs + attackMs), to = sampleAt (r, end);
        const auto expected = fixtures::midiToHz (note.pitch);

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

INSTANTIATE_TEST_SUITE_P (, RenderInstruments, ::testing::Values ("MDA E-Piano", "MDA Piano"), [] (const auto& info) {
    return juce::String (info.param).removeCharacters (" -").toStdString();
});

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
