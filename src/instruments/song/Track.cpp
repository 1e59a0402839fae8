/*
 * Keeps a track's events sorted by time and derives lookups from that order. addEvent() uses
 * findEvent() to spot an event to replace, otherwise inserts by halving and corrects the positions
 * held in markerIndex. findEvent() and rebuildGrips() both rely on the sorted list, and grips are
 * not refreshed by addEvent(), so they must be rebuilt after the events change.
 */
#include "instruments/song/Track.h"

#include <algorithm>

namespace
{
constexpr int openPitchStep = 5; // semitones between missing strings of a tuning
constexpr int linearSearchEvents = 10;
} // namespace

void Track::addEvent (std::unique_ptr<TrackEvent> event)
{
    jassert (event != nullptr);
    if (event == nullptr)
        return;

    const int32_t t = event->time;
    const int n = events.size();

    // An event replaces a notes or extra event of exactly its time.
    if (n > 0 && events.getUnchecked (n - 1)->time >= t)
    {
        const int existing = findEvent (t, 0, n - 1, { false, true, true });

        // findEvent() may return a later event when nothing of the wanted kinds sits at t, hence
        // the second look at the time. Replacing in place moves no other event, so markerIndex
        // stays valid.
        if (existing >= 0 && events.getUnchecked (existing)->time == t)
        {
            events.set (existing, event.release(), true);
            return;
        }
    }

    // Sorted insertion after the events of equal or lower time met on the way.
    int position = 0;
    int first = 0;
    int last = n;

    // The slot lies within [first, last]. For times 10, 20, 30 and t = 25, first moves to 1, last
    // to 2, and the event goes in at position 2. An empty list skips the loop and uses position 0.
    while (first < last)
    {
        if (events.getUnchecked (first)->time == t)
        {
            position = first + 1;
            break;
        }

        const int halfway = (first + last) / 2;

        if (halfway == first)
        {
            position = first + (t >= events.getUnchecked (halfway)->time ? 1 : 0);
            break;
        }

        if (t >= events.getUnchecked (halfway)->time)
            first = halfway;
        else
            last = halfway;
    }

    // The kind is read now because release() leaves the pointer empty.
    const bool isMarker = event->kind == EventKind::marker;
    events.insert (position, event.release());

    // Behind the rest of its run of equal time.
    int filed = position;
    while (filed + 1 < events.size() && events.getUnchecked (filed + 1)->time == t)
        ++filed;

    if (filed != position)
        events.move (position, filed);

    // Runs after the move, so only events that really shifted are counted, and before the new
    // marker is entered, which would otherwise be shifted too.
    for (auto& entry : markerIndex)
        if (entry.second >= filed)
            ++entry.second;

    if (isMarker)
        markerIndex[t] = filed;
}

int Track::findEvent (int32_t time, int first, int last, KindSelection kinds) const noexcept
{
    first = std::max (first, 0);
    last = std::min (last, events.size() - 1);

    if (first > last || events.getUnchecked (last)->time < time)
        return -1;

    // Events are sorted: find the first at or after the time by halves, then look for the kind.
    int low = first;
    int high = last;

    while (high - low + 1 > linearSearchEvents)
    {
        const int halfway = low + (high - low) / 2;

        if (events.getUnchecked (halfway)->time < time)
            low = halfway + 1;
        else
            high = halfway;
    }

    // Scans on to last, not high: the halving looks at time alone, and the first event of a
    // selected kind may lie beyond the narrowed window.
    for (int i = low; i <= last; ++i)
    {
        const auto* event = events.getUnchecked (i);
        if (event->time >= time && kinds.selects (event->kind))
            return i;
    }

    return -1;
}

void Track::rebuildGrips()
{
    grips.clear();

    const int n = events.size();
    int i = 0;

    while (i < n)
    {
        const auto* start = events.getUnchecked (i);
        // The copy supplies the grip's time, which TrackTraverser compares with event times. Only
        // neighbours merge: grip numbers 1, 1, 2, 1 form three runs.
        auto merged = std::make_unique<TrackEvent> (*start);

        int j = i + 1;
        for (; j < n && events.getUnchecked (j)->grip == start->grip; ++j)
            for (const auto& note : events.getUnchecked (j)->notes)
                if (! merged->hasNote (note.string, note.fret))
                    merged->addNote (note);

        if (! merged->notes.empty())
            grips.add (merged.release());

        i = j;
    }
}

Tuning Track::tuningFromOpenPitches (const uint8_t* pitches, int count) noexcept
{
    Tuning result;

    if (count <= 0 || pitches == nullptr)
        return result;

    const int given = std::min (count, Tuning::maxStrings);
    result.stringCount = (uint8_t) given;

    // At least one pitch is given here, so slot i - 1 exists whenever it is read. Pitches 40 and
    // 45 continue as 50, 55 and so on, though stringCount stays 2.
    for (int i = 0; i < Tuning::maxStrings; ++i)
        result.pitches[(size_t) i] =
            i < given ? pitches[i] : (uint8_t) (result.pitches[(size_t) i - 1] + openPitchStep);

    return result;
}

juce::String noteName (int pitchClass)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return pitchClass >= 0 && pitchClass < 12 ? juce::String (names[pitchClass]) : juce::String ("?");
}
