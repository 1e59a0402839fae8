// The annotators on tracks no score should hold: none or one event, ten thousand events, more
// strings than a grip has, string counts and frets up to 255, events without notes, grip numbers
// of 255. Each annotation ends, writes only values in range and keeps the track's events.

#include "instruments/song/annotators/FingerAnnotator.h"
#include "instruments/song/annotators/GlobalGripAnnotator.h"
#include "instruments/song/annotators/RootAnnotator.h"

#include "support/TabTrackFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace tabfixtures;

namespace
{
/** Events of random notes: `notes` per event on strings below `strings`, frets below `frets`. */
Track::Ptr randomTrack (int events, int notes, int strings, int frets, unsigned seed)
{
    std::mt19937 random (seed);
    std::vector<Event> list;
    for (int i = 0; i < events; ++i)
    {
        Event event;
        for (int j = 0; j < notes; ++j)
            event.emplace_back ((int) (random() % (unsigned) strings), (int) (random() % (unsigned) frets));
        list.push_back (event);
    }
    return trackOf (list);
}

/** What the player runs, first only where needed and then again on everything. */
void annotateAsThePlayerDoes (Track& track)
{
    for (const bool onlyIfNeeded : { true, false })
    {
        GlobalGripAnnotator().annotate (track, onlyIfNeeded);
        if (track.settings[0] != Track::noFingeringSetting)
            FingerAnnotator().annotate (track, onlyIfNeeded);
        RootAnnotator().annotate (track, onlyIfNeeded);
    }
}

struct BadTrack
{
    const char* what;
    std::function<Track::Ptr()> make;
};
} // namespace

TEST (BadTracks, EveryAnnotationEndsWithValuesInRangeAndTheEventsKept)
{
    const BadTrack cases[] {
        { "no events", [] { return trackOf ({}); } },
        { "one event", [] { return trackOf ({ cMajor }); } },
        { "one event without notes", [] { return trackOf ({ {} }); } },
        { "ten thousand events", [] { return songLikeTrack (10000); } },
        { "ten thousand events without notes", [] { return trackOf (std::vector<Event> (10000)); } },
        { "seven strings",
          [] {
              auto track = randomTrack (200, 3, 7, 13, 1);
              track->tuning.stringCount = 7;
              return track;
          } },
        { "a string count of 200 and strings up to 255",
          [] {
              auto track = randomTrack (200, 3, 256, 13, 2);
              track->tuning.stringCount = 200;
              return track;
          } },
        { "strings up to 255 on six strings", [] { return randomTrack (300, 2, 256, 5, 3); } },
        { "frets up to 255", [] { return randomTrack (500, 3, 6, 256, 4); } },
        { "high frets close together", [] { return randomTrack (500, 2, 6, 4, 5); } },
        { "six-note chords", [] { return randomTrack (300, 6, 6, 5, 6); } },
        { "grip numbers of 255",
          [] {
              auto track = songLikeTrack (300);
              for (auto* event : track->events)
                  event->grip = 255;
              return track;
          } },
        { "every event one grip, unfingered",
          [] {
              auto track = songLikeTrack (2000);
              track->settings[0] = 1;
              return track;
          } },
        { "the finger annotator switched off",
          [] {
              auto track = songLikeTrack (100);
              track->settings[0] = Track::noFingeringSetting;
              return track;
          } },
    };

    for (const auto& c : cases)
    {
        auto track = c.make();
        const int count = track->events.size();
        annotateAsThePlayerDoes (*track);

        ASSERT_EQ (track->events.size(), count) << c.what;
        for (const auto* event : track->events)
        {
            EXPECT_LE (event->root, 11) << c.what;
            EXPECT_LE (event->chordOrMarker, (int) ChordKind::seventhFlatFive) << c.what;
            for (const auto& note : event->notes)
                EXPECT_LE (note.finger, 4) << c.what;
        }
    }
}

TEST (BadTracks, TheFingerAnnotatorTakesAWholeTrackAsOneGrip)
{
    // Grip numbers all 255 and no grip annotator: one run of every event, one grip of what fits.
    auto track = songLikeTrack (2000);
    for (auto* event : track->events)
        event->grip = 255;

    EXPECT_TRUE (FingerAnnotator().annotate (*track, false));
    EXPECT_EQ (track->grips.size(), 1);
}

TEST (BadTracks, ANoteOnAStringBeyondTheGripFitsNoGripAndGetsNoFinger)
{
    auto track = trackOf ({ { { 0, 2 } }, { { 6, 2 } }, { { 200, 1 } }, { { 1, 3 } } });
    ASSERT_TRUE (GlobalGripAnnotator().annotate (*track, false));
    ASSERT_TRUE (FingerAnnotator().annotate (*track, false));

    EXPECT_NE (track->events[0]->grip, track->events[1]->grip);
    EXPECT_NE (track->events[1]->grip, track->events[2]->grip);
    EXPECT_NE (track->events[2]->grip, track->events[3]->grip);
    EXPECT_EQ (track->events[1]->notes[0].finger, 0);
    EXPECT_EQ (track->events[2]->notes[0].finger, 0);
    EXPECT_GE (track->events[0]->notes[0].finger, 1);
}
