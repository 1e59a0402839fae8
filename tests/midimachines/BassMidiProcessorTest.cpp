// The "Bassline only" machine: its parameters and their texts, the one held bass note, refreshes
// within half a semitone, replacements, the default that reads above 1 and survives a saved
// state, and the note-by-note rule.

#include "midimachines/BassMidiProcessor.h"
#include "support/MachineRunner.h"

#include <gtest/gtest.h>

using fixtures::note;

namespace
{
using Pitches = std::vector<int>;
using BassParameter = BassMidiProcessor::Parameter;

// The edition sets the lowest bass pitch, 28 here and 38 for the guitar, so the pitches in the
// tests below hold for the bass edition only.
struct BassOnly : fixtures::MachineRunner<BassMidiProcessor>
{
    BassOnly()
        : MachineRunner (Edition::bass)
    {
    }
};
} // namespace

TEST (BassMidiProcessor, NamesTheHighestPitchAndItsOctave)
{
    // The parameter counts semitones above 28 in units of 1 / 17, so 10 / 17 is 28 + 10 = 38.
    // Values above 1 are accepted and not clamped: 32 / 17 gives 60, which is named C3.
    const struct
    {
        double value;
        int pitch;
        const char* text;
    } cases[] = { { 0.0, 28, "E0" }, { 10 / 17.0, 38, "D1" }, { 20 / 17.0, 48, "C2" }, { 32 / 17.0, 60, "C3" } };

    for (const auto& c : cases)
    {
        BassMidiProcessor bass (Edition::bass);
        bass.setParameter (BassParameter::highestPitchParameter, c.value);
        EXPECT_EQ (bass.getParameterText (BassParameter::highestPitchParameter), c.text) << c.pitch;
        EXPECT_DOUBLE_EQ (bass.getParameter (BassParameter::highestPitchParameter), (c.pitch - 28) / 17.0) << c.pitch;
    }

    // 0.999 * 127 = 126.9 shows as 126 and 0.5 * 127 = 63.5 as 63. Rounding would give 127 and 64.
    const struct
    {
        double value;
        int velocity;
    } velocities[] = { { 0.999, 126 }, { 1.0, 127 }, { 0.5, 63 }, { 0.0, 0 } };
    for (const auto& v : velocities)
    {
        BassMidiProcessor bass (Edition::bass);
        bass.setParameter (BassParameter::minVelocityParameter, v.value);
        EXPECT_EQ (bass.getParameterText (BassParameter::minVelocityParameter), juce::String (v.velocity))
            << v.value << ": truncated, not rounded";
    }
}

TEST (BassMidiProcessor, HasTheDefaultsAndHintsOfTheGenericEditor)
{
    BassMidiProcessor bass (Edition::bass);
    EXPECT_EQ (bass.getName(), "Bassline only");
    EXPECT_EQ (bass.getEditorKind(), EditorKind::parameters);
    EXPECT_EQ (bass.getParameterName (0), "Highest bass pitch");
    EXPECT_EQ (bass.getParameterName (1), "Min trigger velocity");
    // The default pitch 48 is 20 semitones above 28, so it reads 20 / 17, about 1.18, although the
    // range reported further down ends at 1.
    EXPECT_DOUBLE_EQ (bass.getParameter (BassParameter::highestPitchParameter), 20 / 17.0)
        << "48 reads above 1 until set";
    EXPECT_DOUBLE_EQ (bass.getParameter (BassParameter::minVelocityParameter), 40 / 127.0);
    EXPECT_EQ (BassMidiProcessor (Edition::guitar).lowestBassPitch, 38);

    std::vector<int> layout;
    bass.getParameterLayout (6, layout);
    EXPECT_EQ (layout, (std::vector<int> { 0, -2, 1, -2 }));

    double minimum = -1, maximum = -1, step = -1;
    bool discrete = false;
    bass.getParameterRange (BassParameter::highestPitchParameter, minimum, maximum, step, discrete);
    EXPECT_EQ (minimum, 0.0);
    EXPECT_EQ (maximum, 1.0);
    // One step is one semitone of the 17 in the range.
    EXPECT_DOUBLE_EQ (step, 1 / 17.0);
    EXPECT_TRUE (discrete);

    // The values are reset because the call before filled them; otherwise an unchanged step could
    // not be told from one written now.
    minimum = maximum = step = -1;
    discrete = false;
    bass.getParameterRange (BassParameter::minVelocityParameter, minimum, maximum, step, discrete);
    EXPECT_EQ (step, -1.0) << "the caller's values stay";

    // The state written with the default reading above 1 brings 48 back.
    juce::MemoryBlock state;
    bass.getState (state);
    // Two parameters at four bytes each.
    ASSERT_EQ (state.getSize(), 8u);
    BassMidiProcessor restored (Edition::bass);
    // The pitch is first moved to 28, so the C2 read at the end can only come from the state and
    // not from the constructor's default.
    restored.setParameter (BassParameter::highestPitchParameter, 0.0);
    restored.setState (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getParameterText (BassParameter::highestPitchParameter), "C2");
}

TEST (BassMidiProcessor, HoldsOneBassNoteUntilAnotherReplacesIt)
{
    // The rows run in order on one machine, and each depends on the bass left by the row before. A
    // new note must have age 1, reach the threshold of 40 and lie no higher than 48 to take over.
    // It need not be lower than the held note: 36 replaces 35.
    const struct
    {
        const char* what;
        std::vector<TrackedNote> notes;
        Pitches sounding;
        // The age tells a refresh from a replacement. It keeps counting when 35.3 refreshes 35,
        // and goes back to 1 when 36 takes over.
        int age;
    } blocks[] = {
        { "40 and 35 start: only the lowest triggers", { note (1, 40, 1), note (2, 35, 1) }, { 35 }, 1 },
        { "the input ends, the bass stays", {}, { 35 }, 2 },
        { "35.3 refreshes the held note", { note (1, 35, 1, 90.0f, 35.3f) }, { 35 }, 3 },
        { "above the highest pitch", { note (1, 50, 1) }, { 35 }, 4 },
        { "too soft", { note (1, 30, 1, 39.0f) }, { 35 }, 5 },
        { "36 replaces it", { note (3, 36, 1) }, { 36 }, 1 },
        { "an older low note does not trigger", { note (3, 36, 2), note (1, 30, 2) }, { 36 }, 2 },
    };

    BassOnly bass;
    for (const auto& b : blocks)
    {
        EXPECT_EQ (bass.block (b.notes), b.sounding) << b.what;
        // Every row expects exactly one sounding note, so the first entry is the bass.
        EXPECT_EQ (bass.output()[0].frames, b.age) << b.what;
    }

    EXPECT_EQ (bass.output()[0].channel, 3) << "the bass keeps its input note's channel";
    EXPECT_FLOAT_EQ (bass.output()[0].currentPitch(), 36.0f);
    // The output frame also carries the limits in force, the highest pitch from its parameter and
    // the lowest from the edition.
    EXPECT_EQ (bass.machine->outputFrame.highestPitch, 48);
    EXPECT_EQ (bass.machine->outputFrame.lowestPitch, 28);
}

// The second note is softer than the first, 70 after 90, so the test shows that a refresh takes
// over the new level and does not keep the louder one.
TEST (BassMidiProcessor, TheRefreshTakesTheNewNotesPitchAndLevel)
{
    BassOnly bass;
    bass.block ({ note (1, 35, 1, 90.0f) });
    bass.block ({ note (1, 35, 1, 70.0f, 35.3f) });
    ASSERT_EQ (bass.output().size(), 1u);
    EXPECT_FLOAT_EQ (bass.output()[0].currentPitch(), 35.3f);
    EXPECT_FLOAT_EQ (bass.output()[0].levelHistory.latest(), 70.0f);
}

TEST (BassMidiProcessor, NoteByNoteKeepsOneBassNote)
{
    BassMidiProcessor bass (Edition::bass);
    // Notes given one at a time change the output list directly, without a block being processed,
    // so the reference shows the result right after each call.
    auto& out = bass.outputFrame.notes;

    bass.noteOn (1, 40, 100);
    bass.noteOn (1, 35, 100);
    EXPECT_EQ (fixtures::pitchesOf (out), Pitches { 35 }) << "the new bass replaces the old";
    // 39 is one below the default threshold of 40, and 50 is above the highest pitch of 48.
    // Neither may disturb the held 35.
    bass.noteOn (1, 30, 39);
    bass.noteOn (1, 50, 100);
    EXPECT_EQ (fixtures::pitchesOf (out), Pitches { 35 }) << "too soft, too high";
    // Velocity 0 ends a note. 40 was already replaced by 35, so its late end must not silence the
    // bass.
    bass.noteOn (1, 40, 0);
    EXPECT_EQ (fixtures::pitchesOf (out), Pitches { 35 }) << "not the bass note's end";
    // Here the end of the held note does remove it, unlike in block processing, where the bass
    // stays after its input has gone.
    bass.noteOn (1, 35, 0);
    EXPECT_TRUE (out.empty());
}
