// The root annotator: the chord each run of events with one grip number forms (its root and
// kind), the fallback to the lowest note, and what it writes into markers and empty runs.

#include "instruments/song/annotators/RootAnnotator.h"

#include "support/TabTrackFixtures.h"

#include <gtest/gtest.h>

using tabfixtures::note;

namespace
{
constexpr int lowE = 40; // open pitch of string 0 in the default tuning

/** Notes of these MIDI pitches, all on string 0 of the default tuning. */
std::vector<TabNote> pitches (std::initializer_list<int> list)
{
    std::vector<TabNote> notes;
    for (const int pitch : list)
        notes.push_back (note (0, pitch - lowE));
    return notes;
}

enum Pitch
{
    C = 48,
    D = 50,
    E = 52,
    F = 53,
    Gs = 56,
    G = 55,
    A = 57,
    B = 59
};
} // namespace

TEST (RootAnnotator, FindsTheRootAndKindOfTheStrongestChord)
{
    struct Case
    {
        const char* what;
        std::vector<TabNote> notes;
        int root;
        ChordKind kind;
    };

    using K = ChordKind;
    const Case cases[] {
        { "C E G: C major", pitches ({ C, E, G }), 0, K::major },
        { "A C E: A minor", pitches ({ A, C, E }), 9, K::minor },
        { "C E G A: A minor seventh beats C sixth", pitches ({ C, E, G, A }), 9, K::minorSeventh },
        { "C E G#: augmented, the lowest pitch class wins", pitches ({ C, E, Gs }), 0, K::augmented },
        { "B D F A: D minor sixth ties with B 7b5, the lower wins", pitches ({ B, D, F, A }), 2, K::minorSixth },
        { "a lone E falls back to its own root", pitches ({ 64 }), 4, K::major },
        { "G B D F: dominant seventh", pitches ({ G, B, D + 12, F + 12 }), 7, K::dominantSeventh },
        { "C G: a root with its fifth", pitches ({ C, G }), 0, K::major },
        { "D G A: suspended fourth on D", pitches ({ D, G, A }), 2, K::suspendedFourth },
        { "C E G B D: major seventh wins over the E minor", pitches ({ C, E, G, B, D + 12 }), 0, K::majorSeventh },
        { "C E: no chord, the lowest note with its major third", pitches ({ C, E }), 0, K::major },
        { "E below C: no chord, the lowest note E is the root", pitches ({ E, C + 12 }), 4, K::major },
        { "A C: no chord, the lowest note with its minor third", pitches ({ A, C + 12 }), 9, K::minor },
        { "no notes", {}, 0, K::major },
    };

    for (const auto& c : cases)
    {
        const auto [root, kind] = RootAnnotator::findChord (c.notes, Tuning {});
        EXPECT_EQ (root, c.root) << c.what;
        EXPECT_EQ (kind, c.kind) << c.what;
    }
}

TEST (RootAnnotator, PitchesFollowTheTuningAndItsCapoAndSkipStringsItHasNoPitchFor)
{
    Tuning capoThree;
    capoThree.capo = 3;

    // The A minor shape with a capo at fret 3 sounds C minor; a note on string 9 has no pitch.
    auto notes = tabfixtures::trackOf ({ tabfixtures::aMinor })->events[0]->notes;
    notes.push_back (note (9, 1));
    notes.push_back (note (255, 255));

    const auto [root, kind] = RootAnnotator::findChord (notes, capoThree);
    EXPECT_EQ (root, 0);
    EXPECT_EQ (kind, ChordKind::minor);
}

TEST (RootAnnotator, EveryRunOfOneGripGetsItsChordAndMarkersKeepTheirValues)
{
    auto track = tabfixtures::trackOf ({ { { 1, 3 } },
                                         { { 2, 2 } },
                                         { { 3, 0 } }, // C, E, G as one grip
                                         {},
                                         {},              // a grip without notes
                                         { { 0, 5 } } }); // A alone
    const uint8_t grips[] { 1, 1, 1, 2, 2, 3 };
    for (int i = 0; i < track->events.size(); ++i)
        track->events[i]->grip = grips[i];

    auto marker = std::make_unique<TrackEvent>();
    marker->kind = EventKind::marker;
    marker->time = 15; // between the first two events, in grip 1
    marker->grip = 1;
    marker->chordOrMarker = TrackEvent::packMarker (3, 5);
    track->addEvent (std::move (marker));
    for (auto* event : track->events)
        event->chordOrMarker = event->kind == EventKind::marker ? event->chordOrMarker : (uint8_t) 99;

    EXPECT_TRUE (RootAnnotator().annotate (*track, true));

    struct Expected
    {
        int root, kind;
    };
    // C, E, the marker, G; the two empty events; A.
    const Expected expected[] { { 0, 0 }, { 0, 0 }, { 0, TrackEvent::packMarker (3, 5) }, { 0, 0 }, { 0, 0 },
                                { 0, 0 }, { 9, 0 } };
    ASSERT_EQ (track->events.size(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (track->events[i]->root, expected[i].root) << i;
        EXPECT_EQ (track->events[i]->chordOrMarker, expected[i].kind) << i;
    }
}

TEST (RootAnnotator, AMarkerOpeningARunTakesThePitchClassOfItsFirstNote)
{
    auto track = tabfixtures::trackOf ({ { { 0, 3 } }, { { 1, 0 }, { 2, 2 } } }); // G, then A and E
    track->events[0]->kind = EventKind::marker;
    track->events[0]->chordOrMarker = 0x21;

    RootAnnotator().annotate (*track, true);

    EXPECT_EQ (track->events[0]->root, 7); // G, its own first note
    EXPECT_EQ (track->events[0]->chordOrMarker, 0x21);
    EXPECT_EQ (track->events[1]->root, 9); // G A E: A and its fifth make the only chord
    EXPECT_EQ (track->events[1]->chordOrMarker, (int) ChordKind::major);
}
