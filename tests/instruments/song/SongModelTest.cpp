// The song model: how a track files arriving events (order, replacement, marker index), finds
// events by time and kind, merges grips, builds tunings from lists of open pitches, and names
// pitch classes; grooves and songs release what they hold.

#include "instruments/song/Song.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Builds an event ready for Track::addEvent, which takes ownership of it. Tests that leave out the
// grip number get 0, so their events all belong to one run of grips.
std::unique_ptr<TrackEvent> makeEvent (int32_t time, EventKind kind, std::vector<TabNote> notes = {}, uint8_t grip = 0)
{
    auto event = std::make_unique<TrackEvent>();
    event->time = time;
    event->kind = kind;
    event->notes = std::move (notes);
    event->grip = grip;
    return event;
}

// Sets string and fret only; the other fields, the optional attribute map among them, keep their
// defaults, so two notes made with the same arguments compare equal.
TabNote note (uint8_t string, uint8_t fret)
{
    TabNote n;
    n.string = string;
    n.fret = fret;
    return n;
}

// The times in stored order, not sorted here, so a comparison also checks where each event was
// filed.
std::vector<int32_t> timesOf (const Track& track)
{
    std::vector<int32_t> times;
    for (const auto* event : track.events)
        times.push_back (event->time);
    return times;
}
} // namespace

TEST (SongModel, MarkersAtEqualTimesKeepArrivalOrderAndTheLastOneOwnsTheIndexEntry)
{
    Track track;
    track.addEvent (makeEvent (10, EventKind::marker));
    track.addEvent (makeEvent (5, EventKind::marker));
    track.addEvent (makeEvent (10, EventKind::marker));

    EXPECT_EQ (timesOf (track), (std::vector<int32_t> { 5, 10, 10 }));
    // The marker at 5 arrives second and pushes the first 10 from index 0 to 1. The last 10 is
    // filed behind its equal at index 2, and the entry for time 10 moves on to it.
    EXPECT_EQ (track.markerIndex, (std::map<int32_t, int32_t> { { 5, 0 }, { 10, 2 } }));
}

TEST (SongModel, AnEventReplacesANotesOrExtraEventOfExactlyItsTime)
{
    struct Case
    {
        EventKind existing, arriving;
        bool replaces;
    };

    // The existing event decides: notes and extra events give way to whatever arrives at their
    // time, while a marker stays and the newcomer is filed after it.
    for (const auto& c :
         { Case { EventKind::notes, EventKind::notes, true }, Case { EventKind::extra, EventKind::notes, true },
           Case { EventKind::notes, EventKind::marker, true }, Case { EventKind::marker, EventKind::notes, false },
           Case { EventKind::marker, EventKind::marker, false } })
    {
        Track track;
        track.addEvent (makeEvent (0, EventKind::marker));
        track.addEvent (makeEvent (10, c.existing, { note (1, 1) }));
        track.addEvent (makeEvent (20, EventKind::marker));
        // The marker at 20 has index 2 here. A replacement keeps the list's length, so that must
        // still hold afterwards; an insertion has to move it to 3.
        const auto markersBefore = track.markerIndex;

        track.addEvent (makeEvent (10, c.arriving, { note (2, 7) }));

        // The tens digit is the existing kind and the units digit the arriving one.
        SCOPED_TRACE ((int) c.existing * 10 + (int) c.arriving);
        if (c.replaces)
        {
            ASSERT_EQ (track.events.size(), 3);
            EXPECT_EQ (track.events[1]->notes.front().fret, 7);
            EXPECT_EQ (track.events[1]->kind, c.arriving);
            // This includes the notes event replaced by a marker: the event's kind changes, but
            // time 10 gets no entry in the index.
            EXPECT_EQ (track.markerIndex, markersBefore); // a replacement leaves the index alone
        }
        else
        {
            ASSERT_EQ (track.events.size(), 4);
            EXPECT_EQ (timesOf (track), (std::vector<int32_t> { 0, 10, 10, 20 }));
            // Fret 7 marks the newcomer and fret 1 the event that was there, so this shows that
            // the newcomer stands second.
            EXPECT_EQ (track.events[2]->notes.front().fret, 7);
            EXPECT_EQ (track.markerIndex.at (20), 3);
        }
    }
}

TEST (SongModel, EventsArrivingOutOfOrderEndSortedWithTheMarkerIndexFollowing)
{
    Track track;
    // Time 10 comes twice, both times as an extra event, so the second replaces the first and the
    // twelve arrivals leave eleven events. Six others are markers, and later arrivals shift
    // several of them.
    const int32_t times[] = { 50, 10, 40, 20, 30, 10, 60, 0, 35, 45, 5, 55 };
    int i = 0;
    for (const auto t : times)
        track.addEvent (makeEvent (t, (i++ % 2) == 0 ? EventKind::marker : EventKind::extra));

    const auto sorted = timesOf (track);
    EXPECT_TRUE (std::is_sorted (sorted.begin(), sorted.end()));

    // An insertion moves the events behind it, so an entry that was not adjusted would now point
    // at an event with another time or kind.
    for (const auto& [time, index] : track.markerIndex)
    {
        ASSERT_LT (index, track.events.size());
        EXPECT_EQ (track.events[index]->time, time);
        EXPECT_EQ (track.events[index]->kind, EventKind::marker);
    }
}

TEST (SongModel, FindEventGivesTheFirstSelectedEventAtOrAfterATime)
{
    Track track;
    // Index and time go together, event n at time 10n, and each third event from index 0 on holds
    // notes; the rest are markers.
    for (int32_t t = 0; t < 40; ++t)
        track.addEvent (makeEvent (t * 10, t % 3 == 0 ? EventKind::notes : EventKind::marker));

    const int last = track.events.size() - 1;
    // A default selection accepts all kinds. The flags stand for marker, notes and extra, in that
    // order.
    const Track::KindSelection all, notesOnly { false, true, false }, extraOnly { false, false, true };

    EXPECT_EQ (track.findEvent (0, 0, last, all), 0);
    EXPECT_EQ (track.findEvent (1, 0, last, all), 1);
    // The first event at or after 101 is index 11, a marker, so the search goes on to index 12 at
    // time 120.
    EXPECT_EQ (track.findEvent (101, 0, last, notesOnly), 12);
    EXPECT_EQ (track.findEvent (385, 0, last, all), 39);
    EXPECT_EQ (track.findEvent (391, 0, last, all), -1);     // after the last event
    // Index 20 is at time 200, so no event in the range reaches 300, although index 30 would
    // match.
    EXPECT_EQ (track.findEvent (300, 0, 20, all), -1);       // the range ends earlier
    EXPECT_EQ (track.findEvent (0, 0, last, extraOnly), -1); // no such kind
    EXPECT_EQ (track.findEvent (0, 25, last, all), 25);      // the range starts later
    EXPECT_EQ (track.findEvent (0, -5, 1000, notesOnly), 0); // indices clamped to the list
    EXPECT_EQ (Track().findEvent (0, 0, 0, all), -1);
}

TEST (SongModel, GripsMergeRunsOfEqualGripNumbersAndDropRunsWithoutNotes)
{
    Track track;
    track.addEvent (makeEvent (0, EventKind::notes, { note (2, 3) }, 0));
    track.addEvent (makeEvent (1, EventKind::notes, { note (2, 3), note (1, 5) }, 0));
    track.addEvent (makeEvent (2, EventKind::notes, { note (0, 1) }, 1));
    track.addEvent (makeEvent (3, EventKind::marker, {}, 2));

    track.rebuildGrips();

    ASSERT_EQ (track.grips.size(), 2);
    // Note (2, 3) is in both events of the run but is kept once. The notes stay in order of first
    // appearance, so string 2 comes before string 1.
    EXPECT_EQ (track.grips[0]->notes, (std::vector<TabNote> { note (2, 3), note (1, 5) }));
    // A merged grip takes the time of the first event in its run.
    EXPECT_EQ (track.grips[0]->time, 0);
    EXPECT_EQ (track.grips[1]->notes, (std::vector<TabNote> { note (0, 1) }));

    track.rebuildGrips(); // rebuilding replaces, never adds
    EXPECT_EQ (track.grips.size(), 2);
}

TEST (SongModel, TuningsFromListsOfOpenPitches)
{
    const uint8_t bass[] = { 28, 33, 38, 43 };
    const auto four = Track::tuningFromOpenPitches (bass, 4);
    EXPECT_EQ (four.stringCount, 4);
    // The slots beyond the four given strings are filled as well, going up five semitones at a
    // time from 43: 48, 53, 58.
    EXPECT_EQ (four.pitches, (std::array<uint8_t, 7> { 28, 33, 38, 43, 48, 53, 58 }));

    // A null list or a count that is not positive gives the default tuning, and the pitches are
    // not read.
    EXPECT_EQ (Track::tuningFromOpenPitches (nullptr, 0), Tuning());
    EXPECT_EQ (Track::tuningFromOpenPitches (bass, -3), Tuning());

    const uint8_t nine[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const auto many = Track::tuningFromOpenPitches (nine, 9);
    EXPECT_EQ (many.stringCount, Tuning::maxStrings); // a tuning has seven slots
    EXPECT_EQ (many.pitches, (std::array<uint8_t, 7> { 1, 2, 3, 4, 5, 6, 7 }));
}

TEST (SongModel, NoteNames)
{
    EXPECT_EQ (noteName (0), "C");
    EXPECT_EQ (noteName (1), "C#");
    EXPECT_EQ (noteName (11), "B");
    // A number outside 0 to 11 is not wrapped into the octave, so callers must reduce a MIDI note
    // to its pitch class first.
    EXPECT_EQ (noteName (12), "?");
    EXPECT_EQ (noteName (-1), "?");
}

TEST (SongModel, AppendingNotesCopiesThemWithTheirMaps)
{
    TrackEvent a, b;
    auto mapped = note (3, 4);
    mapped.attributeMap = std::map<uint8_t, uint8_t> { { 1, 2 } };
    b.addNote (mapped);
    b.addNote (note (0, 0));

    a.appendNotes (b);
    // Changing the source after the append shows that the map was copied: a shared one would read
    // 9 in both events.
    b.notes.front().attributeMap->at (1) = 9;

    ASSERT_EQ (a.notes.size(), 2u);
    EXPECT_EQ (a.notes.front().attributeMap->at (1), 2);

    const TrackEvent copy (a);
    EXPECT_EQ (copy.notes, a.notes);
}

TEST (SongModel, AGrooveMeasuresItsPeakOverEveryChannel)
{
    Groove groove;
    auto audio = std::make_unique<juce::AudioBuffer<float>> (2, 8);
    audio->clear();
    audio->setSample (0, 3, 0.25f);
    // The largest sample is negative and on the second channel, so a peak taken without the sign
    // removed, or from the first channel alone, would give 0.25.
    audio->setSample (1, 5, -0.75f);
    groove.setAudio (std::move (audio));
    EXPECT_FLOAT_EQ (groove.peak, 0.75f);
}

TEST (SongModel, ASongReleasesItsTracksAndTheirBanks)
{
    SampleBank::Ptr bank = new SampleBank();
    Track::Ptr kept;
    {
        Song::Ptr song = new Song();
        song->tracks.push_back (new Track());
        song->tracks.push_back (new Track());
        song->tracks[1]->sampleBank = bank;
        // A second reference to the first track lets it outlive the song, while the other track
        // has no holder but the song.
        kept = song->tracks[0];
        EXPECT_EQ (bank->getReferenceCount(), 2);
    }
    // The end of the block drops the song, with it the second track, and with that the track's
    // hold on the bank. Only the local pointers remain, one reference each; a higher count would
    // mean a leak.
    EXPECT_EQ (bank->getReferenceCount(), 1);
    EXPECT_EQ (kept->getReferenceCount(), 1);
}
