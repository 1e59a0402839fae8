// libFuzzer target for the track annotators: a track decoded from the input (any tuning record,
// string count included; events of any kind with any grip numbers and notes of any string, fret
// and finger) is annotated as the player does it, only where needed, and then again throughout.
//
// Input: byte 0 the string count, byte 1 the capo, bytes 2 to 8 the seven open pitches, byte 9
// settings[0] (9 switches the finger annotator off); then events until the input ends, at most
// maxEvents: a byte whose low three bits are the note count and whose next two bits the kind
// (3 reads as a notes event), a grip byte, a chordOrMarker byte, and three bytes per note
// (string, fret, finger). A cut-short note is dropped.
//
// Checked on every input: no memory or undefined-behaviour fault; the events stay as they were
// (count, order, times, kinds, notes); roots are pitch classes and chord kinds are kinds; markers
// keep their chordOrMarker; fingers are 0 to 4; after a finger annotation that ran, notes of one
// run of equal grip numbers that share a finger share its fret; the grip list holds one merged
// event per run with notes.

#include "instruments/song/annotators/FingerAnnotator.h"
#include "instruments/song/annotators/GlobalGripAnnotator.h"
#include "instruments/song/annotators/RootAnnotator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
constexpr int maxEvents = 3000;
constexpr size_t headerBytes = 10;
constexpr int lastChordKind = (int) ChordKind::seventhFlatFive;

void requireAt (bool condition, int line)
{
    if (! condition)
    {
        std::fprintf (stderr, "track-annotators-fuzz: check at line %d failed\n", line);
        std::abort();
    }
}

#define require(condition) requireAt ((condition), __LINE__)

Track::Ptr decode (const uint8_t* data, size_t size)
{
    Track::Ptr track (new Track());
    if (size < headerBytes)
        return track;

    track->tuning.stringCount = data[0];
    track->tuning.capo = (int8_t) data[1];
    for (size_t i = 0; i < track->tuning.pitches.size(); ++i)
        track->tuning.pitches[i] = data[2 + i];
    track->settings[0] = data[9];

    size_t position = headerBytes;
    for (int32_t time = 0; position + 3 <= size && time < maxEvents; ++time)
    {
        const auto head = data[position];
        auto event = std::make_unique<TrackEvent> (track->tuning);
        const int kind = (head >> 3) & 3;
        event->kind = kind == 3 ? EventKind::notes : (EventKind) kind;
        event->time = time;
        event->grip = data[position + 1];
        event->chordOrMarker = data[position + 2];
        position += 3;

        for (int i = 0; i < (head & 7) && position + 3 <= size; ++i, position += 3)
        {
            TabNote note;
            note.string = data[position];
            note.fret = data[position + 1];
            note.finger = data[position + 2];
            event->addNote (note);
        }

        track->events.add (event.release()); // times rise: already in order
    }

    return track;
}

/** What annotating may not change. */
struct EventCopy
{
    int32_t time;
    EventKind kind;
    uint8_t marker;
    std::vector<std::pair<uint8_t, uint8_t>> notes;
};

std::vector<EventCopy> copyOf (const Track& track)
{
    std::vector<EventCopy> copies;
    for (const auto* event : track.events)
    {
        EventCopy copy { event->time, event->kind, event->chordOrMarker, {} };
        for (const auto& note : event->notes)
            copy.notes.emplace_back (note.string, note.fret);
        copies.push_back (copy);
    }
    return copies;
}

void checkKept (const Track& track, const std::vector<EventCopy>& before)
{
    require (track.events.size() == (int) before.size());

    for (int i = 0; i < track.events.size(); ++i)
    {
        const auto& event = *track.events[i];
        const auto& old = before[(size_t) i];
        require (event.time == old.time && event.kind == old.kind);
        require (event.notes.size() == old.notes.size());
        for (size_t j = 0; j < event.notes.size(); ++j)
            require (event.notes[j].string == old.notes[j].first && event.notes[j].fret == old.notes[j].second);

        if (event.kind == EventKind::marker)
            require (event.chordOrMarker == old.marker);
        else
            require (event.chordOrMarker <= lastChordKind);
        require (event.root < 12 || event.kind == EventKind::marker);
    }
}

void checkFingers (const Track& track)
{
    const int count = track.events.size();
    int runs = 0;

    for (int first = 0; first < count;)
    {
        int last = first;
        while (last + 1 < count && track.events[last + 1]->grip == track.events[first]->grip)
            ++last;

        std::map<int, int> fretOfFinger;
        bool anyNotes = false;
        for (int i = first; i <= last; ++i)
        {
            for (const auto& note : track.events[i]->notes)
            {
                anyNotes = true;
                require (note.finger <= 4);
                if (note.finger == 0)
                    continue;
                const auto [entry, added] = fretOfFinger.emplace (note.finger, note.fret);
                require (added || entry->second == note.fret);
            }
        }

        runs += anyNotes ? 1 : 0;
        first = last + 1;
    }

    require (track.grips.size() == runs);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto track = decode (data, size);
    const auto before = copyOf (*track);

    for (const bool onlyIfNeeded : { true, false })
    {
        GlobalGripAnnotator().annotate (*track, onlyIfNeeded);

        if (track->settings[0] != Track::noFingeringSetting)
        {
            const bool fingersBefore = [&] {
                for (const auto* event : track->events)
                    for (const auto& note : event->notes)
                        if (note.finger >= 1 && note.finger <= 4)
                            return true;
                return false;
            }();

            if (FingerAnnotator().annotate (*track, onlyIfNeeded) && ! (onlyIfNeeded && fingersBefore))
                checkFingers (*track);
        }

        RootAnnotator().annotate (*track, onlyIfNeeded);
        checkKept (*track, before);
    }

    return 0;
}
