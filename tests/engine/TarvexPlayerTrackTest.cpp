// The player's current track: setting one annotates it (grips, fingers unless the track says
// not, chord roots) only where it lacks annotations, parks the track position, and gives the
// beat period of its tempo.

#include "engine/TarvexPlayer.h"
#include "instruments/song/annotators/RootAnnotator.h"
#include "support/TabTrackFixtures.h"

#include <gtest/gtest.h>

using namespace tabfixtures;

namespace
{
struct PlayerTrack : public ::testing::Test
{
    TarvexPlayer::Ptr player { new TarvexPlayer() };

    static Track::Ptr progression()
    {
        return trackOf ({ cMajor, aMinor, fMajor, gMajor, { { 0, 5 } }, { { 0, 7 } }, { { 1, 5 } } });
    }
};
} // namespace

TEST_F (PlayerTrack, ATrackSetOnThePlayerGetsGripsFingersAndChords)
{
    auto track = progression();
    player->trackPosition = 3.0f;
    player->setTrack (track);

    EXPECT_EQ (player->getTrack(), track);
    EXPECT_EQ (player->trackPosition.load(), TarvexPlayer::noTrackPosition);
    EXPECT_EQ (track->grips.size(), 5);

    const struct
    {
        int root;
        ChordKind kind;
    } chords[] { { 0, ChordKind::major }, { 9, ChordKind::minor }, { 5, ChordKind::major }, { 7, ChordKind::major } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (track->events[i]->root, chords[i].root) << i;
        EXPECT_EQ (track->events[i]->chordOrMarker, (int) chords[i].kind) << i;
    }

    EXPECT_EQ (track->events[0]->notes[0].finger, 3); // C: ring finger on the A string
    for (const auto* event : track->events)
        for (const auto& note : event->notes)
            EXPECT_EQ (note.finger == 0, note.fret == 0);
}

TEST_F (PlayerTrack, ATrackMarkedSoKeepsItsNotesUnfingered)
{
    auto track = progression();
    track->settings[0] = Track::noFingeringSetting;
    player->setTrack (track);

    EXPECT_EQ (track->grips.size(), 5);
    for (const auto* event : track->events)
        for (const auto& note : event->notes)
            EXPECT_EQ (note.finger, 0);
    EXPECT_EQ (track->events[1]->root, 9);
}

TEST_F (PlayerTrack, AnAnnotatedTrackKeepsItsGripsAndFingers)
{
    auto track = progression();
    for (auto* event : track->events)
        event->grip = 7; // one grip for everything
    track->events[6]->notes[0].finger = 4;

    player->setTrack (track);

    for (const auto* event : track->events)
        EXPECT_EQ (event->grip, 7);
    EXPECT_EQ (track->events[6]->notes[0].finger, 4);
    EXPECT_EQ (track->events[0]->notes[0].finger, 0);
    EXPECT_EQ (track->grips.size(), 1); // rebuilt
}

TEST_F (PlayerTrack, TheBeatPeriodFollowsTheTempoAndNoTrackReleasesTheLastOne)
{
    EXPECT_EQ (player->getTrackBeatPeriodMs(), 0.0);

    auto track = progression();
    track->tempo = 120;
    player->setTrack (track);
    EXPECT_DOUBLE_EQ (player->getTrackBeatPeriodMs(), 500.0);

    track->tempo = 0; // a track without a tempo has no beat
    EXPECT_EQ (player->getTrackBeatPeriodMs(), 0.0);

    const auto referencesHeld = track->getReferenceCount();
    player->setTrack (nullptr);
    EXPECT_EQ (player->getTrack(), nullptr);
    EXPECT_EQ (track->getReferenceCount(), referencesHeld - 1);
}
