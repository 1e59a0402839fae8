// The arpeggiator: step timing for every frame duration a host block can give (one sample to
// 16384 samples), tempo 0, scale degrees and chord qualities, the shared clock and its early
// start, once or repeating, the end of a source note, pitches beyond MIDI, its parameters and the
// older 16-byte state.

#include "midimachines/ArpeggiatorProcessor.h"
#include "support/MachineRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using fixtures::note;

namespace
{
using Pitches = std::vector<int>;
using P = ArpeggiatorProcessor::Parameter;
using Quality = ArpeggiatorProcessor::ChordQuality;

// At this rate the largest block in the tests, 16384 samples, lasts about 371.5 ms, which is
// longer than a sixteenth note at 200 bpm (75 ms).
constexpr double msPerSample44k = 1000.0 / 44100.0;

struct Arpeggiator : fixtures::MachineRunner<ArpeggiatorProcessor>
{
    // Both switches are written explicitly, so a test gets the clock and repeat mode it names
    // whatever the machine's defaults are.
    explicit Arpeggiator (bool masterClock = true, bool repeat = true)
    {
        machine->setParameter (P::masterClockParameter, masterClock ? 1.0 : 0.0);
        machine->setParameter (P::repeatParameter, repeat ? 1.0 : 0.0);
    }

    /** The output pitches that start (age 1) in this block. */
    Pitches started() const
    {
        Pitches pitches;
        // An output note carries its age in blocks, so age 1 marks a start. A pitch that fires
        // again counts as a new start because its age returns to 1.
        for (const auto& n : output())
            if (n.frames == 1)
                pitches.push_back (n.pitch);
        return pitches;
    }

    /** Plays one held note from its onset for `blocks` blocks and lists, per block index, the
        pitches that started there. */
    std::vector<std::pair<int, Pitches>> play (int channel, int pitch, int blocks)
    {
        // Blocks in which nothing starts are left out, so comparing with a full list also proves
        // that no step fired in between.
        std::vector<std::pair<int, Pitches>> starts;
        for (int i = 0; i < blocks; ++i)
        {
            // The age grows with the block index. Only block 0 shows an onset, and later blocks
            // show the same note still held rather than struck again.
            block ({ note (channel, pitch, 1 + i) });
            if (! started().empty())
                starts.emplace_back (i, started());
        }
        return starts;
    }
};

using Starts = std::vector<std::pair<int, Pitches>>;
} // namespace

TEST (ArpeggiatorProcessor, TimesItsStepsInFramesForEveryBlockLength)
{
    // A step lasts a sixteenth note, 15000 / tempo ms, and the cycle is that times the number of
    // steps, rounded to frames. Four steps at 120 bpm take 500 ms, and 500 / 5.8 = 86.2 gives 86
    // frames. Steps are rounded from their own start time, not added up from a rounded step: 125,
    // 250 and 375 ms give 22, 43 and 65. Halves go up, as in 37.5 to 38 at 200 bpm.
    const struct
    {
        const char* what;
        int steps, tempo;
        double frameMs;
        bool running;
        // The period is at least one frame, even when the timing does not run. One step at 200 bpm
        // is 0.2 of a 16384-sample block and would otherwise round to a cycle of 0 frames.
        int64_t period;
        // Several steps may share a frame when blocks are long. The list stays empty for timings
        // that do not run, since their step frames are not part of what is checked.
        std::vector<int64_t> stepFrames;
    } cases[] = {
        { "defaults at 5.8 ms", 4, 120, 5.8, true, 86, { 0, 22, 43, 65 } },
        { "a one-sample block at 48 kHz", 4, 120, 1000.0 / 48000, true, 24000, { 0, 6000, 12000, 18000 } },
        { "a 16384-sample block", 4, 120, 16384 * msPerSample44k, true, 1, { 0, 0, 1, 1 } },
        { "a cycle shorter than the block is one frame", 1, 200, 16384 * msPerSample44k, true, 1, { 0 } },
        { "six steps at 200 bpm", 6, 200, 2.0, true, 225, { 0, 38, 75, 113, 150, 188 } },
        { "tempo 0 fires nothing", 4, 0, 5.8, false, 1, {} },
        { "no frame duration", 4, 120, 0.0, false, 1, {} },
        { "a negative duration", 4, 120, -5.8, false, 1, {} },
        { "an infinite duration", 4, 120, std::numeric_limits<double>::infinity(), false, 1, {} },
        { "a duration that is not a number", 4, 120, std::nan (""), false, 1, {} },
        { "a vanishing duration is held",
          4,
          120,
          1e-300,
          true,
          ArpeggiatorProcessor::maxFrameCount,
          { 0, ArpeggiatorProcessor::maxFrameCount, ArpeggiatorProcessor::maxFrameCount,
            ArpeggiatorProcessor::maxFrameCount } },
    };

    for (const auto& c : cases)
    {
        const auto timing = ArpeggiatorProcessor::timingFor (c.steps, c.tempo, c.frameMs);
        EXPECT_EQ (timing.running, c.running) << c.what;
        EXPECT_EQ (timing.periodFrames, c.period) << c.what;
        // The loop follows the expected list, so entries of the result beyond the case's steps are
        // not compared.
        for (size_t i = 0; i < c.stepFrames.size(); ++i)
            EXPECT_EQ (timing.stepFrames[i], c.stepFrames[i]) << c.what << ", step " << i;
    }
}

// The expected block indices 0, 22, 43, 65 and 86 are the step frames and period of the 5.8 ms
// timing case, here reached by running blocks through the machine.
TEST (ArpeggiatorProcessor, PlaysTheChordOfTheNotesDegreeTwoOctavesUp)
{
    Arpeggiator arpeggiator;
    // 90 blocks go just past the 86-frame cycle, so the first step is seen a second time. E at 40
    // sounds as 40 + 24 = 64, and the fourth step is the root another octave up, 76.
    EXPECT_EQ (arpeggiator.play (1, 40, 90),
               (Starts { { 0, { 64 } }, { 22, { 67 } }, { 43, { 71 } }, { 65, { 76 } }, { 86, { 64 } } }))
        << "E in C Ionian is minor: E, G, B, E + 24, again after the cycle";
    // 64 is now last: when its pitch fired again at block 86 the old note left the list and the
    // new one was appended.
    EXPECT_EQ (fixtures::pitchesOf (arpeggiator.output()), (Pitches { 67, 71, 76, 64 }))
        << "each note sounds until its pitch fires again";
    for (const auto& n : arpeggiator.output())
        EXPECT_EQ (n.channel, 1);

    Arpeggiator outOfKey;
    EXPECT_EQ (outOfKey.play (1, 42, 90), Starts {}) << "F# is on no degree of C Ionian";
}

// Degrees count from 0 at the root, and -1 means that the pitch is not in the scale. For G# at 44
// with root 9, (44 - 9) % 12 = 11, the last note of the harmonic scale and so degree 6. The two
// modes after the first seven borrow their chord qualities from another mode, which is why A in A
// melodic expects a major chord.
TEST (ArpeggiatorProcessor, FindsDegreesAndQualitiesInEveryMode)
{
    const struct
    {
        int pitch, root, mode, degree;
        Quality quality;
    } cases[] = {
        { 40, 0, 0, 2, Quality::minor },      // E in C Ionian
        { 43, 0, 0, 4, Quality::major },      // G in C Ionian
        { 47, 0, 0, 6, Quality::diminished }, // B in C Ionian
        { 38, 2, 1, 0, Quality::minor },      // D in D Dorian
        { 42, 0, 0, -1, Quality::major },     // F# in C Ionian: no degree
        { 44, 9, 8, 6, Quality::major },      // G# in A harmonic: the Dorian qualities
        { 45, 9, 7, 0, Quality::major },      // A in A melodic: the Ionian qualities
    };

    for (const auto& c : cases)
    {
        const int degree = ArpeggiatorProcessor::scaleDegree (c.pitch, c.root, c.mode);
        EXPECT_EQ (degree, c.degree) << c.pitch << " root " << c.root << " mode " << c.mode;
        // A quality is looked up only for a real degree, so the one given in the F# row is never
        // compared.
        if (degree >= 0)
            EXPECT_EQ (ArpeggiatorProcessor::chordQuality (c.mode, degree), c.quality) << c.pitch;
    }

    Arpeggiator dorian;
    // Root and mode are set as fractions of their highest index: 2 / 11 selects D, and 0.125, one
    // of eight, selects Dorian. D at 38 then plays the minor chord 62, 65, 69 and 74. The 66
    // blocks end right on the fourth step at block 65, before the cycle repeats.
    dorian.machine->setParameter (P::rootParameter, 2 / 11.0);
    dorian.machine->setParameter (P::modeParameter, 0.125);
    EXPECT_EQ (dorian.play (1, 38, 66), (Starts { { 0, { 62 } }, { 22, { 65 } }, { 43, { 69 } }, { 65, { 74 } } }));
}

TEST (ArpeggiatorProcessor, PlaysOnceOrRepeatsWithOrWithoutTheClock)
{
    // With an 86-frame cycle, 200 blocks have room for first steps at 0, 86 and 172; the next
    // would come at 258. Both clocks must give the same result for a note struck at the cycle
    // start.
    const struct
    {
        const char* what;
        bool masterClock, repeat;
        std::vector<int> stepZeroBlocks;
    } cases[] = {
        { "own clock, once", false, false, { 0 } },
        { "own clock, repeating", false, true, { 0, 86, 172 } },
        { "shared clock, once", true, false, { 0 } },
        { "shared clock, repeating", true, true, { 0, 86, 172 } },
    };

    for (const auto& c : cases)
    {
        Arpeggiator arpeggiator (c.masterClock, c.repeat);
        std::vector<int> stepZero;
        // Within the E minor arpeggio only the first step plays 64, so a block that starts exactly
        // that pitch marks the beginning of a cycle.
        for (const auto& [block, pitches] : arpeggiator.play (1, 40, 200))
            if (pitches == Pitches { 64 })
                stepZero.push_back (block);
        EXPECT_EQ (stepZero, c.stepZeroBlocks) << c.what;
    }
}

// On the shared clock a note would normally have to wait for its step. The early start lets a note
// that comes slightly late still catch the first one: 8 blocks (46.4 ms) are early enough, 9
// blocks (52.2 ms) are not.
TEST (ArpeggiatorProcessor, ANoteStruckSoonAfterTheClocksCycleStartBeginsAtOnce)
{
    const struct
    {
        int clockAtOnset;
        bool startsAtOnce;
    } cases[] = { { 5, true }, { 8, true }, { 9, false }, { 30, false } };

    for (const auto& c : cases)
    {
        Arpeggiator arpeggiator;
        // Empty blocks move the shared clock on by one frame each, so the clock runs without any
        // note being held.
        for (int i = 0; i < c.clockAtOnset; ++i)
            arpeggiator.block ({});
        // The cases rest on this exact clock position, so the test stops here if the clock did not
        // follow the empty blocks.
        ASSERT_EQ (arpeggiator.machine->getClockCounter(), c.clockAtOnset);

        arpeggiator.block ({ note (1, 40, 1) });
        EXPECT_EQ (arpeggiator.started() == Pitches { 64 }, c.startsAtOnce)
            << "clock " << c.clockAtOnset << ": " << c.clockAtOnset * 5.8 << " ms into the cycle";
    }
}

TEST (ArpeggiatorProcessor, TheEndOfANoteRemovesEveryArpeggioNoteItStarted)
{
    // G at 103 reaches the top MIDI pitch, 127, on its first step.
    Arpeggiator arpeggiator;
    // At 200 bpm a step is 75 ms, about 13 frames, so the steps fall at blocks 0, 13, 26 and 39.
    // 40 blocks are just enough for all four notes of the E to have started.
    arpeggiator.machine->setParameter (P::tempoParameter, 1.0);
    for (int i = 0; i < 40; ++i)
        arpeggiator.block ({ note (1, 40, 1 + i), note (2, 103, 1 + i) });
    // The G adds only 127, because its later chord notes lie above the MIDI range. Output order is
    // start order: both first steps at block 0, then the rest of the E chord.
    ASSERT_EQ (fixtures::pitchesOf (arpeggiator.output()), (Pitches { 64, 127, 67, 71, 76 }));
    // The machine remembers for each output pitch which input pitch started it. This link tells it
    // what to remove when the input note ends, and it reads 0 once the pitch is silent.
    EXPECT_EQ (arpeggiator.machine->sourceOf (127), 103);

    // Leaving 103 out of the input is what ends it. Note 40 goes on at age 41, so its four notes
    // have to survive.
    arpeggiator.block ({ note (1, 40, 41) });
    EXPECT_EQ (fixtures::pitchesOf (arpeggiator.output()), (Pitches { 64, 67, 71, 76 })) << "127 ended with 103";
    EXPECT_EQ (arpeggiator.machine->sourceOf (127), 0);

    arpeggiator.block ({});
    EXPECT_TRUE (arpeggiator.output().empty());
}

// The limit applies to the input note as well as to the steps. -12 is a C, and two octaves up it
// would be the valid pitch 12, yet it must stay silent.
TEST (ArpeggiatorProcessor, StepsBeyondMidiAndNotesOutsideItPlayNothing)
{
    Arpeggiator arpeggiator;
    arpeggiator.machine->setParameter (P::stepsParameter, 1.0);
    arpeggiator.machine->setParameter (P::tempoParameter, 1.0);

    // Six steps at 200 bpm last about 78 frames, so 60 blocks stay within the first cycle and no
    // pitch starts twice. E at 100 gives 124 and 127; its next step, 131, is dropped without
    // stopping the machine.
    for (int i = 0; i < 60; ++i)
        arpeggiator.block ({ note (1, 100, 1 + i), note (1, -12, 1 + i), note (1, 140, 1 + i), note (1, 110, 1 + i) });

    EXPECT_EQ (fixtures::pitchesOf (arpeggiator.output()), (Pitches { 124, 127 }))
        << "E at 100 keeps the steps up to 127; D at 110 and the notes outside MIDI play nothing";
}

TEST (ArpeggiatorProcessor, BlocksOfOneTo16384SamplesNeverStopTheArpeggio)
{
    // One step a sixteenth note: with the largest blocks and the fastest tempo the cycle is
    // shorter than a block, and the note's own clock still counts in whole cycles.
    for (const bool masterClock : { true, false })
    {
        for (const int blockSamples : { 1, 64, 512, 4096, 16384 })
        {
            for (const int tempo : { 1, 120, 200 })
            {
                Arpeggiator arpeggiator (masterClock);
                // The tempo parameter covers 0 to 200 bpm, so the fraction is the tempo divided by
                // 200.
                arpeggiator.machine->setParameter (P::tempoParameter, tempo / 200.0);
                arpeggiator.machine->setParameter (P::stepsParameter, 0.0);
                arpeggiator.input.frameDuration = (float) (blockSamples * msPerSample44k);

                int starts = 0;
                for (int i = 0; i < 400; ++i)
                {
                    arpeggiator.block ({ note (1, 40, 1 + i) });
                    starts += (int) arpeggiator.started().size();
                    // With one step the same pitch fires each time and replaces itself. A second
                    // entry would mean that an old note was left behind.
                    ASSERT_LE (arpeggiator.output().size(), 1u);
                }

                // A sixteenth note at this tempo, in blocks: the number of starts in 400 blocks.
                const double frameMs = (double) arpeggiator.input.frameDuration;
                const double blocksPerStep = juce::jmax (1.0, std::floor (15000.0 / tempo / frameMs + 0.5));
                // The start in block 0 counts too, hence the rounding up. For 512 samples at 120
                // bpm, 125 / 11.61 = 10.8 gives 11 blocks a step, and 400 / 11 = 36.4 gives 37
                // starts. For 16384 samples at 200 bpm the step is held at one block, which gives
                // 400.
                EXPECT_EQ (starts, (int) std::ceil (400 / blocksPerStep))
                    << blockSamples << " samples, " << tempo << " bpm, master clock " << masterClock;
            }
        }
    }
}

// A tempo of 0 has no step length, so the timing does not run. Neither the note nor the shared
// clock may move, even over 100 blocks.
TEST (ArpeggiatorProcessor, TempoZeroFiresNothing)
{
    Arpeggiator arpeggiator;
    arpeggiator.machine->setParameter (P::tempoParameter, 0.0);
    EXPECT_EQ (arpeggiator.play (1, 40, 100), Starts {});
    EXPECT_EQ (arpeggiator.machine->getClockCounter(), 0) << "the clock waits at its cycle start";
}

TEST (ArpeggiatorProcessor, DescribesItsParameters)
{
    ArpeggiatorProcessor arpeggiator;
    EXPECT_EQ (arpeggiator.getName(), "Arpeggiator");
    EXPECT_EQ (arpeggiator.getEditorKind(), EditorKind::parameters);

    juce::StringArray names, texts;
    arpeggiator.getParameterNames (names);
    EXPECT_EQ (names, juce::StringArray ({ "Tonic/Root", "Mode", "Steps", "BPM", "Repeat", "Master clock" }));
    for (int i = 0; i < P::numParameters; ++i)
        texts.add (arpeggiator.getParameterText (i));
    EXPECT_EQ (texts, juce::StringArray ({ "C", "Ionian", "4", "120", "Yes", "Sync" }));

    // These values lie between the steps on purpose. 0.5 * 11 = 5.5 rounds up to index 6, F#, and
    // 0.45 * 5 = 2.25 rounds to 2, which is three steps because the count begins at one. A switch
    // at exactly 0.5 is still off.
    arpeggiator.setParameter (P::rootParameter, 0.5);
    arpeggiator.setParameter (P::modeParameter, 1.0);
    arpeggiator.setParameter (P::stepsParameter, 0.45);
    arpeggiator.setParameter (P::tempoParameter, 0.5);
    arpeggiator.setParameter (P::repeatParameter, 0.5);
    arpeggiator.setParameter (P::masterClockParameter, 0.2);
    texts.clear();
    for (int i = 0; i < P::numParameters; ++i)
        texts.add (arpeggiator.getParameterText (i));
    EXPECT_EQ (texts, juce::StringArray ({ "F#", "Harmonic", "3", "100", "No", "Don't Sync" }));

    // A parameter reads back as the value it was snapped to, not the one that was set: root 0.5
    // returns 6 / 11 and steps 0.45 returns 0.4.
    const double reads[] = { 6 / 11.0, 1.0, 0.4, 0.5, 0.0, 0.0 };
    for (int i = 0; i < P::numParameters; ++i)
        EXPECT_DOUBLE_EQ (arpeggiator.getParameter (i), reads[i]) << i;

    std::vector<int> layout;
    arpeggiator.getParameterLayout (3, layout);
    EXPECT_EQ (layout, (std::vector<int> { 0, 1, -2, 2, 3, -2, 4, 5 }));

    // Two of the steps are computed in float and then widened. 1.0f / 11 as a double is not 1 /
    // 11.0, and EXPECT_DOUBLE_EQ would tell them apart.
    const struct
    {
        double step;
        bool discrete;
    } ranges[] = { { (double) (1.0f / 11), true },
                   { 0.125, true },
                   { (double) 0.2f, true },
                   { 0.005, false },
                   { 1.0, true },
                   { 1.0, true } };
    for (int i = 0; i < P::numParameters; ++i)
    {
        // The starting values are ones no parameter reports, and the flag starts as the opposite
        // of the expected one, so a call that leaves any of them unwritten fails.
        double minimum = -1, maximum = -1, step = -1;
        bool discrete = ! ranges[i].discrete;
        arpeggiator.getParameterRange (i, minimum, maximum, step, discrete);
        EXPECT_EQ (minimum, 0.0);
        EXPECT_EQ (maximum, 1.0);
        EXPECT_DOUBLE_EQ (step, ranges[i].step) << i;
        EXPECT_EQ (discrete, ranges[i].discrete) << i;
    }
}

// The length of the data decides how it is read: 24 bytes hold all six parameters, 16 bytes only
// the first four.
TEST (ArpeggiatorProcessor, ReadsItsStateAndTheOlderFourValueState)
{
    ArpeggiatorProcessor source;
    // Root, mode and repeat are moved off their defaults, so a restore that did nothing would be
    // noticed.
    source.setParameter (P::rootParameter, 4 / 11.0);
    source.setParameter (P::modeParameter, 0.25);
    source.setParameter (P::repeatParameter, 0.0);
    juce::MemoryBlock state;
    source.getState (state);
    ASSERT_EQ (state.getSize(), 24u);

    ArpeggiatorProcessor restored;
    restored.setState (state.getData(), (int) state.getSize());
    for (int i = 0; i < P::numParameters; ++i)
        EXPECT_DOUBLE_EQ (restored.getParameter (i), source.getParameter (i)) << i;

    // These are the same fractions the setters take: 2 / 11 is D, 0.125 Dorian, 1.0 six steps and
    // 0.5 100 bpm.
    const float older[] = { 2 / 11.0f, 0.125f, 1.0f, 0.5f };
    ArpeggiatorProcessor fromOlder;
    fromOlder.setState (older, (int) sizeof (older));
    juce::StringArray texts;
    for (int i = 0; i < P::numParameters; ++i)
        texts.add (fromOlder.getParameterText (i));
    // A new machine has repeat and master clock on, so "No" and "Don't Sync" show that loading the
    // shorter state switches them off rather than leaving them alone.
    EXPECT_EQ (texts, juce::StringArray ({ "D", "Dorian", "6", "100", "No", "Don't Sync" }))
        << "root, mode, steps and tempo; repeat and master clock off";
}
