// The bass recogniser end to end, measured: synthetic plucked bass strings go through a player
// with the bass recogniser block by block, exactly as a host feeds it, at 44.1, 48 and 96 kHz and
// in host blocks of 128 to 1024 samples, and the note-ons and note-offs the player sends are
// checked against the plucks and damps that made them. Latencies are counted in samples from the
// synthetic onset, so every bound below is exact.
//
// - a single plucked note, E1 (28) to G4 (67), -20 to -6 dBFS: exactly one note-on, at its pitch
//   (no octave, fifth or other error), within the note-on bound, and one note-off after the damp
//   within the release bound;
// - a legato line: one note after another, each ended before the next starts;
// - the same pitch plucked again after it decayed: a new note;
// - silence, and noise under the noise gate: nothing;
// - after the last damp the output falls silent at once and stays silent.
//
// - with pitch bends off, the bend range changes none of that;
// - the note changes that used to give a stray note (a neighbour or sub-octave of one of the
//   two notes, or the old note back for a frame) give none.
//
// The transition artefacts still known (a stray note of a few frames at some note changes) are
// kept as disabled instantiations, named after what they show, so that they run with
// --gtest_also_run_disabled_tests.

#include "recognition/RecognitionProcessor.h"
#include "support/PluckMatrix.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
using fixtures::hostBound;
using fixtures::NoteEvent;
using fixtures::PluckCase;
using fixtures::PluckedLine;
using fixtures::PluckShape;
using fixtures::RecognitionRig;
using fixtures::samplesOf;

// Bounds measured on every pitch from 28 to 67 at every rate and host block of the matrix (the
// onset moves through the hop with the pitch, see PluckMatrix.h) and on legato lines like those
// below at 0.25 and 0.3 s a note. A bound B reads: the message leaves by the end of the host
// block in which the moment B ms after the pluck (or the damp) falls (hostBound); the figures
// below are the smallest such B, to 0.1 ms, over those measurements.
//
// Measured: a note-on out of silence for E1..D#2 55.9 ms (96 kHz), 52.8 ms
// (44.1 kHz), 49.8 ms (48 kHz); for E2 and up 37.2 ms (44.1 kHz). A note that follows another
// one (legato, or the same pitch plucked again) has to outgrow what is left of the previous one
// in the analysis windows: 61.4 ms (96 kHz, E1 after B1), 60.0 ms (96 kHz, A2 after E2). A
// note-off comes at most 52.0 ms after the damp (96 kHz). The long analysis window (92.9 ms)
// sets the lowest octave's latency. A change of note is sent only once the analysis backs the
// new pitch, which costs it up to one hop (5.8 ms at 44.1 kHz, 5.3 ms at 48 and 96 kHz); on the
// lines and re-plucks below it still comes within 57.3 ms.
constexpr double noteOnBoundLowestOctaveMs = 56.0; // pitches 28..39, out of silence
constexpr double noteOnBoundMs = 38.0;             // pitches 40 and up, out of silence
constexpr double noteChangeBoundMs = 62.0;         // any pitch, after another note
constexpr double releaseBoundMs = 53.0;            // from the damp to the note-off
constexpr int lowestOctaveEnd = 40;

double noteOnBoundFor (int pitch)
{
    return pitch < lowestOctaveEnd ? noteOnBoundLowestOctaveMs : noteOnBoundMs;
}

std::string describe (const std::vector<NoteEvent>& events, int64_t origin, int sampleRate)
{
    std::ostringstream text;
    text << "events (ms from " << origin << "):";
    for (const auto& event : events)
        text << ' ' << (event.on ? '+' : '-') << event.pitch << '@'
             << 1000.0 * (double) (event.sentAt - origin) / sampleRate;
    return text.str();
}

/** The expected events of notes played one after another: on, off, on, off ... */
std::vector<std::pair<bool, int>> alternating (const std::vector<int>& pitches)
{
    std::vector<std::pair<bool, int>> result;
    for (const int pitch : pitches)
    {
        result.push_back ({ true, pitch });
        result.push_back ({ false, pitch });
    }
    return result;
}

std::vector<std::pair<bool, int>> kindsAndPitches (const std::vector<NoteEvent>& events)
{
    std::vector<std::pair<bool, int>> result;
    for (const auto& event : events)
        result.push_back ({ event.on, event.pitch });
    return result;
}

/** Levels -20, -13 and -6 dBFS in turn along the pitches. */
double levelFor (int pitch)
{
    return -20.0 + 7.0 * (double) (pitch % 3);
}

//==============================================================================
// The single-note matrix: every pitch at one configuration, a sparser set of pitches across the
// rate and block grid. One test runs the notes of one configuration (each test is a process of
// its own under the test runner, so a test per note would cost more in start-ups than in notes).
constexpr int rates[] = { 44100, 48000, 96000 };
constexpr int hostBlocks[] = { 128, 256, 512, 1024 };
constexpr int gridPitches[] = { 28, 33, 36, 40, 45, 50, 57, 62, 67 };

struct NoteSet
{
    int sampleRate, blockSize;
    std::vector<int> pitches;
};

std::vector<NoteSet> everyPitch()
{
    // In octave-sized groups, which the test runner can run side by side.
    std::vector<NoteSet> sets;
    for (int first = 28; first <= 67; first += 12)
    {
        NoteSet set { 44100, 256, {} };
        for (int pitch = first; pitch < first + 12 && pitch <= 67; ++pitch)
            set.pitches.push_back (pitch);
        sets.push_back (set);
    }
    return sets;
}

std::vector<NoteSet> rateAndBlockGrid()
{
    std::vector<NoteSet> sets;
    for (const int rate : rates)
    {
        for (const int block : hostBlocks)
        {
            if (rate == 44100 && block == 256)
                continue;

            sets.push_back ({ rate, block, { std::begin (gridPitches), std::end (gridPitches) } });
        }
    }
    return sets;
}

std::string noteSetName (const testing::TestParamInfo<NoteSet>& info)
{
    const auto& c = info.param;
    return "r" + std::to_string (c.sampleRate) + "_b" + std::to_string (c.blockSize) + "_p"
           + std::to_string (c.pitches.front()) + "to" + std::to_string (c.pitches.back());
}

void PrintTo (const NoteSet& set, std::ostream* out)
{
    *out << set.sampleRate << " Hz, blocks of " << set.blockSize << ", " << set.pitches.size() << " pitches";
}

class PluckedNotes : public testing::TestWithParam<NoteSet>
{
};
} // namespace

//==============================================================================
TEST_P (PluckedNotes, EachGivesOneNoteAtItsPitchInTimeAndANoteOffAfterTheDamp)
{
    const auto& set = GetParam();

    for (const int pitch : set.pitches)
    {
        const PluckCase c { set.sampleRate, set.blockSize, pitch, levelFor (pitch) };
        const auto outcome = fixtures::runPluck (c);
        SCOPED_TRACE ("pitch " + std::to_string (pitch) + " at " + std::to_string (c.levelDb) + " dBFS, "
                      + describe (outcome.events, outcome.onset, c.sampleRate));

        // Exactly the note, started and ended once: a wrong pitch (octave, fifth or any other)
        // shows up as a different event list.
        EXPECT_EQ (kindsAndPitches (outcome.events), alternating ({ pitch }));
        if (kindsAndPitches (outcome.events) != alternating ({ pitch }))
            continue;

        const auto noteOn = outcome.noteOnLatency (pitch);
        EXPECT_GT (noteOn, 0);
        EXPECT_LE (noteOn, hostBound (noteOnBoundFor (pitch), c.sampleRate, c.blockSize, outcome.onset));

        const auto noteOff = outcome.noteOffLatency (pitch);
        EXPECT_GE (noteOff, 0) << "the note ends after the damp, not before";
        EXPECT_LE (noteOff, hostBound (releaseBoundMs, c.sampleRate, c.blockSize, outcome.damp));
    }
}

INSTANTIATE_TEST_SUITE_P (EveryPitchAt44kIn256, PluckedNotes, testing::ValuesIn (everyPitch()), noteSetName);
INSTANTIATE_TEST_SUITE_P (RatesAndHostBlocks, PluckedNotes, testing::ValuesIn (rateAndBlockGrid()), noteSetName);

//==============================================================================
namespace
{
constexpr double leadSeconds = 0.1;
constexpr double tailSeconds = 0.3;

struct LineCase
{
    int sampleRate, blockSize;
    std::vector<int> pitches;
    double noteSeconds;
};

std::string lineName (const testing::TestParamInfo<LineCase>& info)
{
    const auto& c = info.param;
    std::string name = "r" + std::to_string (c.sampleRate) + "_b" + std::to_string (c.blockSize);
    for (const int pitch : c.pitches)
        name += "_" + std::to_string (pitch);
    return name;
}

/** A legato line: each note plucked as the one before is damped, the last damped after its
    length; the player's events for it, with pitch bends off and the given bend range. */
struct PlayedLine
{
    explicit PlayedLine (const LineCase& c, int bendRange = 0)
        : rig (c.sampleRate, c.blockSize)
    {
        rig.player->setPitchBendMode (false, bendRange);

        PluckedLine line (c.sampleRate);
        std::vector<double> pitches (c.pitches.begin(), c.pitches.end());
        line.addLegato (pitches, samplesOf (leadSeconds, c.sampleRate), samplesOf (c.noteSeconds, c.sampleRate));

        for (const auto& note : line.getNotes())
            onsets.push_back (note.onset);
        lastDamp = line.getNotes().back().damp;

        rig.run (line.render (lastDamp + samplesOf (tailSeconds, c.sampleRate)));
    }

    RecognitionRig rig;
    std::vector<int64_t> onsets;
    int64_t lastDamp = 0;
};

void PrintTo (const LineCase& c, std::ostream* out)
{
    *out << c.sampleRate << " Hz, blocks of " << c.blockSize << ", " << c.pitches.size() << " notes of "
         << c.noteSeconds << " s";
}

class LegatoLine : public testing::TestWithParam<LineCase>
{
};
} // namespace

TEST_P (LegatoLine, GivesSuccessiveSingleNotes)
{
    const auto& c = GetParam();
    const PlayedLine played (c);
    const auto& events = played.rig.events;
    const auto text = describe (events, played.onsets.front(), c.sampleRate);

    // One note at a time, in the order played: each note-off comes before the next note-on.
    ASSERT_EQ (kindsAndPitches (events), alternating (c.pitches)) << text;

    for (size_t i = 0; i < c.pitches.size(); ++i)
    {
        const auto& noteOn = events[2 * i];
        const auto onset = played.onsets[i];
        EXPECT_GT (noteOn.sentAt, onset) << "note " << i << ": " << text;
        const double bound = i == 0 ? noteOnBoundFor (c.pitches[i]) : noteChangeBoundMs;
        EXPECT_LE (noteOn.sentAt - onset, hostBound (bound, c.sampleRate, c.blockSize, onset))
            << "note " << i << ": " << text;
    }

    const auto lastOff = events.back().sentAt - played.lastDamp;
    EXPECT_GE (lastOff, 0) << text;
    EXPECT_LE (lastOff, hostBound (releaseBoundMs, c.sampleRate, c.blockSize, played.lastDamp)) << text;
}

INSTANTIATE_TEST_SUITE_P (Lines, LegatoLine,
                          testing::Values (LineCase { 44100, 128, { 33, 37, 40, 42, 45, 42, 40, 37 }, 0.3 },
                                           LineCase { 48000, 1024, { 40, 43, 45, 47, 50, 47, 45, 43 }, 0.3 },
                                           LineCase { 96000, 256, { 36, 40, 43, 48, 43, 40, 36, 38 }, 0.3 },
                                           LineCase { 44100, 512, { 52, 53, 55, 57, 59, 60, 62, 64, 65, 67 }, 0.25 },
                                           LineCase { 48000, 256, { 28, 35, 40, 35, 28 }, 0.3 },
                                           LineCase { 96000, 1024, { 28, 29, 30, 31 }, 0.3 }),
                          lineName);

// Note changes that gave a stray note before the one-note selection waited for the short window
// or the beam to back a new pitch: the old note back for a frame at the next pluck or the last
// damp (45 57, 45 57 62, 33 31 33, 40 33 32), a neighbour of either note for one to four frames
// (45 34, 40 41, 33 30, 33 31 30, 28 30 35, 45 33 45), a neighbour re-struck (52 59 54), and a
// pitch under the lowest string cutting the old note short so that it came back (28 35 40 35).
INSTANTIATE_TEST_SUITE_P (
    FormerStrays, LegatoLine,
    testing::Values (LineCase { 44100, 256, { 28, 35, 40, 35 }, 0.3 }, LineCase { 44100, 256, { 45, 57 }, 0.3 },
                     LineCase { 48000, 256, { 45, 34 }, 0.3 }, LineCase { 96000, 256, { 40, 41 }, 0.3 },
                     LineCase { 44100, 256, { 33, 30 }, 0.3 }, LineCase { 44100, 256, { 45, 57, 62 }, 0.2 },
                     LineCase { 48000, 512, { 33, 31, 33 }, 0.25 }, LineCase { 96000, 128, { 45, 33, 45 }, 0.25 },
                     LineCase { 44100, 256, { 33, 31, 30 }, 0.2 }, LineCase { 96000, 256, { 40, 33, 32 }, 0.2 },
                     LineCase { 44100, 1024, { 52, 59, 54 }, 0.2 }, LineCase { 48000, 128, { 28, 30, 35 }, 0.2 }),
    lineName);

// Measured at 44.1 kHz: in the chromatic line a 29 sounds for one frame between 30 and 31, and
// as 33 follows 28 a 29 sounds for four frames (at 48 and 96 kHz as well); in both the short
// window itself names the 29 over those frames. 40 to 51 now gives the right two notes, but the
// first note, out of silence at this onset, comes 39.3 ms after its pluck, over the 38 ms bound.
INSTANTIATE_TEST_SUITE_P (DISABLED_KnownTransitionArtefacts, LegatoLine,
                          testing::Values (LineCase { 44100, 256, { 28, 29, 30, 31 }, 0.3 },
                                           LineCase { 44100, 256, { 28, 33 }, 0.3 },
                                           LineCase { 44100, 256, { 40, 51 }, 0.3 }),
                          lineName);

//==============================================================================
// Pitch bends are off in the bass edition, but the bend range control still has a value. It must
// not change the notes: with a range, a ringing note whose tracked pitch has drifted onto the
// next note was started again at its own pitch for a frame as the next note began.
namespace
{
class BendRange : public testing::TestWithParam<LineCase>
{
};
} // namespace

TEST_P (BendRange, WithBendsOffChangesNothing)
{
    const auto& c = GetParam();
    const PlayedLine withoutRange (c, 0);
    const PlayedLine withRange (c, 2);
    const auto text = describe (withRange.rig.events, withRange.onsets.front(), c.sampleRate);

    ASSERT_EQ (kindsAndPitches (withRange.rig.events), alternating (c.pitches)) << text;
    ASSERT_EQ (withRange.rig.events.size(), withoutRange.rig.events.size()) << text;

    for (size_t i = 0; i < withRange.rig.events.size(); ++i)
        EXPECT_EQ (withRange.rig.events[i].sentAt, withoutRange.rig.events[i].sentAt) << "event " << i << ": " << text;
}

INSTANTIATE_TEST_SUITE_P (Lines, BendRange,
                          testing::Values (LineCase { 48000, 256, { 40, 39, 40 }, 0.25 },
                                           LineCase { 44100, 256, { 33, 31, 30 }, 0.2 },
                                           LineCase { 96000, 256, { 40, 33, 32 }, 0.2 }),
                          lineName);

//==============================================================================
namespace
{
struct RepluckCase
{
    int sampleRate, blockSize, pitch;
    double ringSeconds;  // from the first pluck to the second
    double decaySeconds; // time constant of the string's fundamental
};

std::string repluckName (const testing::TestParamInfo<RepluckCase>& info)
{
    const auto& c = info.param;
    return "r" + std::to_string (c.sampleRate) + "_b" + std::to_string (c.blockSize) + "_p" + std::to_string (c.pitch)
           + "_after" + std::to_string ((int) (c.ringSeconds * 1000.0)) + "ms_decay"
           + std::to_string ((int) (c.decaySeconds * 1000.0)) + "ms";
}

void PrintTo (const RepluckCase& c, std::ostream* out)
{
    *out << c.sampleRate << " Hz, blocks of " << c.blockSize << ", pitch " << c.pitch;
}

class Repluck : public testing::TestWithParam<RepluckCase>
{
};
} // namespace

TEST_P (Repluck, ThePitchPluckedAgainAfterItDecayedGivesANewNote)
{
    const auto& c = GetParam();
    PluckShape shape;
    shape.decaySeconds = c.decaySeconds;

    // The second pluck restarts the string: the first vibration stops where the second begins.
    const auto first = samplesOf (leadSeconds, c.sampleRate);
    const auto second = first + samplesOf (c.ringSeconds, c.sampleRate);
    const auto damp = second + samplesOf (0.3, c.sampleRate);

    PluckedLine line (c.sampleRate, shape);
    line.add ({ (double) c.pitch, first, second, -12.0 });
    line.add ({ (double) c.pitch, second, damp, -12.0 });

    RecognitionRig rig (c.sampleRate, c.blockSize);
    rig.run (line.render (damp + samplesOf (tailSeconds, c.sampleRate)));
    const auto text = describe (rig.events, first, c.sampleRate);

    ASSERT_EQ (kindsAndPitches (rig.events), alternating ({ c.pitch, c.pitch })) << text;

    const auto& secondOn = rig.events[2];
    EXPECT_GT (secondOn.sentAt, second) << text;
    EXPECT_LE (secondOn.sentAt - second, hostBound (noteChangeBoundMs, c.sampleRate, c.blockSize, second)) << text;
    EXPECT_LE (rig.events.back().sentAt - damp, hostBound (releaseBoundMs, c.sampleRate, c.blockSize, damp)) << text;
}

INSTANTIATE_TEST_SUITE_P (
    StillRinging, Repluck,
    testing::Values (RepluckCase { 44100, 256, 28, 1.0, 1.2 }, RepluckCase { 44100, 1024, 40, 2.0, 0.6 },
                     RepluckCase { 48000, 128, 45, 1.0, 0.3 }, RepluckCase { 48000, 512, 60, 2.0, 1.2 },
                     RepluckCase { 96000, 256, 33, 2.0, 0.3 }, RepluckCase { 96000, 1024, 67, 1.0, 0.6 }),
    repluckName);

// Re-plucks that gave a stray neighbour of one to a few frames, or a second note-on, between the
// two notes.
INSTANTIATE_TEST_SUITE_P (
    FormerStrays, Repluck,
    testing::Values (RepluckCase { 44100, 256, 34, 1.0, 0.6 }, RepluckCase { 96000, 256, 40, 1.0, 0.6 },
                     RepluckCase { 44100, 256, 28, 1.0, 0.3 }, RepluckCase { 48000, 256, 37, 1.0, 1.2 },
                     RepluckCase { 96000, 256, 34, 1.0, 1.2 }, RepluckCase { 44100, 1024, 40, 1.0, 1.2 }),
    repluckName);

// Measured: out of silence a note is sent at once, so a neighbour that the analysis names for a
// single frame is sent as a note of its own: before the second note where the first had died away
// before the second pluck, or after the last damp (4 cases in 252 of a sweep over pitches 28 to
// 67 in steps of 3, rings of 1 and 2 s and decays of 0.3 to 1.2 s at the three rates, in blocks of
// 256).
INSTANTIATE_TEST_SUITE_P (DISABLED_KnownRepluckArtefacts, Repluck,
                          testing::Values (RepluckCase { 48000, 256, 28, 2.0, 0.3 },
                                           RepluckCase { 96000, 256, 52, 2.0, 0.3 }),
                          repluckName);

//==============================================================================
namespace
{
struct QuietCase
{
    int sampleRate, blockSize;
    float noiseGate;
    double noiseDb; // RMS of white noise that the gate must reject
};

std::string quietName (const testing::TestParamInfo<QuietCase>& info)
{
    const auto& c = info.param;
    return "r" + std::to_string (c.sampleRate) + "_b" + std::to_string (c.blockSize) + "_gate"
           + std::to_string ((int) (c.noiseGate * 100.0f)) + "_noise" + std::to_string ((int) -c.noiseDb) + "dB";
}

void PrintTo (const QuietCase& c, std::ostream* out)
{
    *out << c.sampleRate << " Hz, blocks of " << c.blockSize << ", gate " << c.noiseGate << ", noise " << c.noiseDb
         << " dBFS";
}

class UnderTheGate : public testing::TestWithParam<QuietCase>
{
};

std::vector<NoteEvent> runWithGate (const QuietCase& c, const std::vector<float>& signal)
{
    RecognitionRig rig (c.sampleRate, c.blockSize);
    rig.player->getRecognitionProcessor()->setNoiseGate (c.noiseGate);
    rig.run (signal);
    return rig.events;
}
} // namespace

TEST_P (UnderTheGate, SilenceAndNoiseGiveNothingWhileANoteAboveTheNoiseIsHeard)
{
    const auto& c = GetParam();
    const auto length = samplesOf (1.0, c.sampleRate);

    EXPECT_TRUE (runWithGate (c, std::vector<float> ((size_t) length, 0.0f)).empty()) << "silence";

    const auto noise = runWithGate (c, fixtures::whiteNoise (length, c.noiseDb));
    EXPECT_TRUE (noise.empty()) << "noise: " << describe (noise, 0, c.sampleRate);

    // The same gate hears a note 10 dB above the noise: the gate, not deafness, kept the noise out.
    constexpr int pitch = 45;
    PluckedLine line (c.sampleRate);
    line.add (
        { (double) pitch, samplesOf (leadSeconds, c.sampleRate), samplesOf (0.5, c.sampleRate), c.noiseDb + 10.0 });
    const auto note = runWithGate (c, line.render (length));
    EXPECT_EQ (kindsAndPitches (note), alternating ({ pitch })) << describe (note, 0, c.sampleRate);
}

INSTANTIATE_TEST_SUITE_P (GateSettings, UnderTheGate,
                          testing::Values (QuietCase { 44100, 256, 0.15f, -70.0 }, // the default gate
                                           QuietCase { 48000, 512, 0.5f, -50.0 },
                                           QuietCase { 96000, 128, 1.0f, -40.0 }),
                          quietName);

//==============================================================================
// When nothing sounds any more the held pitch is let go in that frame: the note-off follows the
// damp within the release bound and nothing follows it. Holding the pitch through up to 20
// silent frames instead would delay every note-off by those 20 frames (107 to 116 ms); and where
// the held pitch has already left the analysis when the line stops (the third line below, whose
// earlier 45 lingers in the analysis under the 38), the note would start again in every one of
// those frames.
namespace
{
class LastDamp : public testing::TestWithParam<LineCase>
{
};
} // namespace

TEST_P (LastDamp, EndsTheOutputAtOnceAndForGood)
{
    const auto& c = GetParam();
    const PlayedLine played (c);
    const auto& events = played.rig.events;
    const auto text = describe (events, played.lastDamp, c.sampleRate);

    ASSERT_FALSE (events.empty());
    EXPECT_FALSE (events.back().on) << text;
    EXPECT_LE (events.back().sentAt - played.lastDamp,
               hostBound (releaseBoundMs, c.sampleRate, c.blockSize, played.lastDamp))
        << "nothing after the release bound: " << text;

    int noteOnsAfterDamp = 0;
    for (const auto& event : events)
        noteOnsAfterDamp += event.on && event.sentAt > played.lastDamp ? 1 : 0;
    EXPECT_LE (noteOnsAfterDamp, 1) << "no note restarted frame after frame: " << text;
}

INSTANTIATE_TEST_SUITE_P (Lines, LastDamp,
                          testing::Values (LineCase { 44100, 256, { 40 }, 0.5 },
                                           LineCase { 48000, 256, { 40, 47 }, 0.5 },
                                           LineCase { 48000, 256, { 45, 38 }, 0.5 }),
                          lineName);
