// The legato stage's per-pitch release timers.

#include "midimachines/LegatoCountdown.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using fixtures::keysOf;
using fixtures::note;

namespace
{
// The count at which a hold saturates, the largest an int can carry.
constexpr int foreverBlocks = std::numeric_limits<int>::max();
} // namespace

TEST (LegatoCountdown, HoldBlocksFromLegatoTimeAndFrameDuration)
{
    // The count is time divided by duration, rounded, and never below two: 100 / 5.8 is 17.24 and
    // gives 17, 9 / 2 is 4.5 and gives 5, 13 / 4 is 3.25 and gives 3, 1 / 5.8 is 0.17 and gives 2.
    // A duration that is not a positive finite number is replaced before the division, so zero
    // time still ends at two.
    const struct
    {
        const char* what;
        int legatoMs;
        float durationMs;
        int blocks;
    } cases[] = {
        { "100 ms at 5.8 ms", 100, 5.8f, 17 },
        { "1 ms still holds two blocks", 1, 5.8f, 2 },
        { "0 ms still holds two blocks", 0, 5.8f, 2 },
        { "30000 ms at 5.8 ms", 30000, 5.8f, 5172 },
        { "a half rounds up", 9, 2.0f, 5 },
        { "a quarter rounds down", 13, 4.0f, 3 },
        { "a zero duration counts as the smallest one", 100, 0.0f, foreverBlocks },
        { "a negative duration counts as the smallest one", 100, -5.8f, foreverBlocks },
        { "NaN counts as the smallest duration", 100, std::nanf (""), foreverBlocks },
        { "infinity counts as the smallest duration", 100, INFINITY, foreverBlocks },
        { "a tiny duration saturates", 100, 1.0e-30f, foreverBlocks },
        { "a zero duration with zero time still holds two", 0, 0.0f, 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LegatoCountdown::holdBlocks (c.legatoMs, c.durationMs), c.blocks) << c.what;
}

TEST (LegatoCountdown, RemovesTheNoteWhenItsCountReachesZero)
{
    LegatoCountdown countdown;
    std::vector<TrackedNote> notes { note (1, 40), note (1, 45) };

    // A count of 3 lets the note through two calls of advance(), leaving 1, and the third call
    // removes it.
    countdown.startRelease (1, 40, 3);
    countdown.advance (notes);
    countdown.advance (notes);
    EXPECT_EQ (notes.size(), 2u);
    EXPECT_EQ (countdown.blocksLeft (40), 1);

    countdown.advance (notes);
    EXPECT_EQ (keysOf (notes), (std::vector<NoteKey> { { 1, 45 } }));
    EXPECT_EQ (countdown.blocksLeft (40), 0);

    countdown.advance (notes); // nothing pending: nothing more is removed
    EXPECT_EQ (notes.size(), 1u);
}

TEST (LegatoCountdown, RemovesOnTheReleasedChannelOrAnyForChannelZero)
{
    // A release takes away one note at most. Channel 0 matches whichever channel comes first in
    // the list, so only the note on channel 1 goes; channel 5 matches nothing, and all three stay.
    const struct
    {
        int channel;
        std::vector<NoteKey> left;
    } cases[] = {
        { 2, { { 1, 40 }, { 3, 40 } } },
        { 0, { { 2, 40 }, { 3, 40 } } },
        { 5, { { 1, 40 }, { 2, 40 }, { 3, 40 } } },
    };

    for (const auto& c : cases)
    {
        LegatoCountdown countdown;
        std::vector<TrackedNote> notes { note (1, 40), note (2, 40), note (3, 40) };
        countdown.startRelease (c.channel, 40, 1);
        countdown.advance (notes);
        EXPECT_EQ (keysOf (notes), c.left) << "released on channel " << c.channel;
    }
}

TEST (LegatoCountdown, CancelledReleaseKeepsTheNote)
{
    LegatoCountdown countdown;
    std::vector<TrackedNote> notes { note (1, 40) };

    countdown.startRelease (1, 40, 2);
    countdown.cancelRelease (40);
    // Five calls go well past the count of 2, so a release that was merely delayed would still
    // show.
    for (int i = 0; i < 5; ++i)
        countdown.advance (notes);

    EXPECT_EQ (notes.size(), 1u);
}

TEST (LegatoCountdown, ANewNoteEndsEveryOtherHeldNoteAtTheNextBlock)
{
    LegatoCountdown countdown;
    std::vector<TrackedNote> notes { note (1, 0), note (1, 40), note (1, 45), note (1, 50) };

    // Three of the four pitches count down. Ending the others shortens 0 and 40 to a single block,
    // leaves 45 its full 100, and must not start a count for 50, whose key is still down.
    countdown.startRelease (1, 0, 100);
    countdown.startRelease (1, 40, 100);
    countdown.startRelease (1, 45, 100);
    countdown.endOthersAtNextBlock (45);

    EXPECT_EQ (countdown.blocksLeft (0), 1);
    EXPECT_EQ (countdown.blocksLeft (40), 1);
    EXPECT_EQ (countdown.blocksLeft (45), 100);
    EXPECT_EQ (countdown.blocksLeft (50), 0) << "a pitch not counting down is left alone";

    countdown.advance (notes);
    EXPECT_EQ (keysOf (notes), (std::vector<NoteKey> { { 1, 45 }, { 1, 50 } }));
}

TEST (LegatoCountdown, PitchZeroCountsDownLikeEveryOtherPitch)
{
    LegatoCountdown countdown;
    std::vector<TrackedNote> notes { note (1, 0) };

    // Pitch 0 is a real MIDI key, so it cannot double as a marker for "no pitch".
    countdown.startRelease (1, 0, 2);
    countdown.advance (notes);
    countdown.advance (notes);

    EXPECT_TRUE (notes.empty()) << "a released pitch-0 note must not hang";
}

TEST (LegatoCountdown, PitchesOutsideMidiAreIgnored)
{
    LegatoCountdown countdown;
    std::vector<TrackedNote> notes { note (1, 40) };

    // The values just outside 0 to 127 and some far away. None may reach the per-pitch counts, and
    // reading one back gives 0, the same as a pitch with nothing pending.
    for (int pitch : { -1, 128, 1000, std::numeric_limits<int>::min() })
    {
        countdown.startRelease (1, pitch, 1);
        countdown.cancelRelease (pitch);
        countdown.endOthersAtNextBlock (pitch);
        EXPECT_EQ (countdown.blocksLeft (pitch), 0) << pitch;
    }

    // The release count was 1, so a pitch wrongly mapped onto 40 would take the note away here.
    countdown.advance (notes);
    EXPECT_EQ (notes.size(), 1u);
}
