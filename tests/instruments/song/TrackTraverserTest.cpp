// The track traverser: one due event per advance in track order, a seek that lands on the first
// event at or after its time (or parks past the end), start() once, the order of the hooks of one
// event and the crossed setting kinds; and the track's search by time and kind.

#include "instruments/song/TrackTraverser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** Records every hook as a line ("start", "settings", "group 20", "event 1 at 15", "note 2"). */
class RecordingTraverser : public TrackTraverser
{
public:
    void applyTrackSettings (const std::map<int32_t, int32_t>& changes) override
    {
        calls.push_back ("settings");
        TrackTraverser::applyTrackSettings (changes);
    }

    void groupReached (const TrackEvent& group) override { calls.push_back ("group " + std::to_string (group.time)); }

    void eventReached (const TrackEvent&, int eventIndex, int time) override
    {
        calls.push_back ("event " + std::to_string (eventIndex) + " at " + std::to_string (time));
    }

    void noteReached (const TabNote& note, const TrackEvent&, int eventIndex, int noteIndex) override
    {
        calls.push_back ("note " + std::to_string (eventIndex) + "." + std::to_string (noteIndex) + " string "
                         + std::to_string (note.string));
    }

    void start() override
    {
        calls.push_back ("start");
        TrackTraverser::start();
    }

    /** The calls since the last take. */
    std::vector<std::string> take()
    {
        auto taken = std::move (calls);
        calls.clear();
        return taken;
    }

    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

/** A track with one event per (time, kind, strings of its notes). */
struct EventSpec
{
    int time;
    EventKind kind = EventKind::notes;
    std::vector<int> strings {};
};

Track::Ptr trackOf (const std::vector<EventSpec>& events)
{
    Track::Ptr track (new Track());

    for (const auto& spec : events)
    {
        auto event = std::make_unique<TrackEvent>();
        event->kind = spec.kind;
        event->time = spec.time;

        for (const int string : spec.strings)
        {
            TabNote note;
            note.string = (uint8_t) string;
            event->addNote (note);
        }

        // Appended in order: equal times stay in the order given, which addEvent would merge.
        track->events.add (event.release());
    }

    return track;
}
} // namespace

TEST (TrackTraverser, HandsOutOneDueEventPerAdvanceAndSeeksToTheFirstEventAtOrAfterTheTime)
{
    RecordingTraverser traverser;
    traverser.setTrack (trackOf ({ { 10 }, { 10 }, { 20 } }));

    traverser.advance (15);
    EXPECT_EQ (traverser.take(), (Calls { "start", "event 0 at 15" }));
    traverser.advance (15);
    EXPECT_EQ (traverser.take(), (Calls { "event 1 at 15" }));
    traverser.advance (15);
    EXPECT_EQ (traverser.take(), Calls {}) << "the event at 20 is not due at 15";
    EXPECT_EQ (traverser.getEventIndex(), 2);

    traverser.setTrack (traverser.getTrack());
    traverser.advance (0);
    traverser.take();
    traverser.requestSeek();
    traverser.advance (12);
    EXPECT_EQ (traverser.take(), Calls {}) << "the seek lands on the event at 20, not due yet";
    EXPECT_EQ (traverser.getEventIndex(), 2);
    traverser.advance (20);
    EXPECT_EQ (traverser.take(), (Calls { "event 2 at 20" }));

    traverser.requestSeek();
    traverser.advance (25);
    EXPECT_EQ (traverser.getEventIndex(), TrackTraverser::parked) << "past the last event";
    traverser.advance (100);
    EXPECT_EQ (traverser.take(), Calls {});
}

TEST (TrackTraverser, StartsOnceAfterEachNewTrackButNotAfterAResetOrASeek)
{
    RecordingTraverser traverser;
    traverser.advance (5);
    EXPECT_FALSE (traverser.isStarted()) << "without a track nothing happens";

    const auto track = trackOf ({ { 10 }, { 20 } });
    traverser.setTrack (track);
    traverser.advance (0);
    traverser.resetPosition();
    traverser.advance (10);
    traverser.requestSeek();
    traverser.advance (20);
    EXPECT_EQ (traverser.take(), (Calls { "start", "event 1 at 20" })) << "a reset parks; a seek finds the event";

    traverser.setTrack (track); // the same track starts over
    EXPECT_FALSE (traverser.isStarted());
    EXPECT_EQ (traverser.getEventIndex(), 0);
    traverser.advance (10);
    EXPECT_EQ (traverser.take(), (Calls { "start", "event 0 at 10" }));
}

TEST (TrackTraverser, AnEventsSettingsAndGroupComeBeforeTheEventAndItsNotesInOrder)
{
    RecordingTraverser traverser;
    auto track = trackOf ({ { 10, EventKind::notes, { 0 } }, { 20, EventKind::notes, { 5, 3, 1 } } });
    auto group = std::make_unique<TrackEvent>();
    group->time = 20;
    track->grips.add (group.release());
    track->controllers[20] = { { 2, 50 }, { 3, 60 }, { 9, 70 } };
    traverser.setTrack (track);

    traverser.advance (30);
    EXPECT_EQ (traverser.take(), (Calls { "start", "event 0 at 30", "note 0.0 string 0" })) << "no changes at 10";
    traverser.advance (30);
    EXPECT_EQ (traverser.take(), (Calls { "settings", "group 20", "event 1 at 30", "note 1.0 string 5",
                                          "note 1.1 string 3", "note 1.2 string 1" }));

    EXPECT_EQ (track->settings[6], 50) << "kind 2 writes setting 6";
    EXPECT_EQ (track->settings[5], 60) << "kind 3 writes setting 5";
    EXPECT_EQ (track->settings, (std::array<int16_t, Track::numSettings> { 0, 0, 25, 127, 64, 60, 50, 0, 0 }))
        << "kind 9 writes nothing";
}

TEST (TrackTraverser, SettingChangesOfEveryKindGoToTheirSettingsWithinSixteenBits)
{
    const struct
    {
        int kind;
        int32_t value;
        int setting; // -1: none written
        int16_t written;
    } cases[] = {
        { 0, 7, 3, 7 },   { 1, 8, 4, 8 },  { 2, 50, 6, 50 }, { 3, 60, 5, 60 },       { 4, 9, 7, 9 },
        { 5, -4, 8, -4 }, { 6, 1, -1, 0 }, { -1, 1, -1, 0 }, { 0, 40000, 3, 32767 }, { 1, -40000, 4, -32768 },
    };

    for (const auto& c : cases)
    {
        TrackTraverser traverser;
        Track::Ptr track (new Track());
        const auto before = track->settings;
        traverser.setTrack (track);
        traverser.applyTrackSettings ({ { c.kind, c.value } });

        auto expected = before;
        if (c.setting >= 0)
            expected[(size_t) c.setting] = c.written;
        EXPECT_EQ (track->settings, expected) << "kind " << c.kind << " value " << c.value;
    }
}

TEST (TrackTraverser, ASeekFindsOnlyEventsOfTheThreeKindsAndAHookMayReplaceTheTrack)
{
    // A seek parks on a track whose later events are all of an unknown kind.
    RecordingTraverser traverser;
    traverser.setTrack (trackOf ({ { 10 }, { 20, (EventKind) 7 } }));
    traverser.requestSeek();
    traverser.advance (15);
    EXPECT_EQ (traverser.getEventIndex(), TrackTraverser::parked);

    // A hook that sets another track: the old one lives until the call ends, the new one starts over.
    class Replacing : public TrackTraverser
    {
    public:
        void eventReached (const TrackEvent&, int, int) override { setTrack (next); }
        Track::Ptr next = trackOf ({ { 0 } });
    } replacing;

    replacing.setTrack (trackOf ({ { 0, EventKind::notes, { 1, 2 } } }));
    replacing.advance (0);
    EXPECT_EQ (replacing.getTrack(), replacing.next.get());
    EXPECT_EQ (replacing.getEventIndex(), 0);
}

TEST (TrackFindEvent, FindsTheFirstEventAtOrAfterTheTimeOfASelectedKind)
{
    auto track = trackOf ({});
    for (int time = 0; time < 12; ++time)
        track->events.add (new TrackEvent (*trackOf ({ { time, EventKind::marker } })->events[0]));

    const struct
    {
        int time;
        Track::KindSelection kinds;
        int found;
    } cases[] = {
        { 5, { false, true, false }, -1 }, // notes only: no marker is taken
        { 5, { true, false, false }, 5 },  // markers
        { 5, { true, true, true }, 5 },     { 0, { true, false, false }, 0 },
        { 11, { true, false, false }, 11 }, { 12, { true, true, true }, -1 }, // after the last event
    };

    for (const auto& c : cases)
        EXPECT_EQ (track->findEvent (c.time, 0, 11, c.kinds), c.found) << "time " << c.time;
}
