#pragma once

// A walker over a recorded track in time: it keeps the index of the next event to hand out, finds
// that index for a time when a seek was requested, and hands each event that comes due to
// overridable hooks: first the track's setting changes of the event's time, then the group that
// starts there, then the event, then each of its notes. One call of advance() hands out at most
// one event, so several events due at once come out on successive calls, in track order.
//
// The tool slot's displays are traversers; the player keeps its own walk.
//
// Threads: not safe for concurrent use; each owner drives its traverser from one thread. The
// track is shared by reference count: advance() holds its own reference for the duration of a
// call, so a track replaced meanwhile stays alive until the call ends.

#include "instruments/song/Track.h"

#include <cstdint>
#include <map>

class TrackTraverser
{
public:
    /** The index that hands out nothing: no event is due until a seek or a new track. */
    static constexpr int parked = -1;

    TrackTraverser() = default;
    virtual ~TrackTraverser() = default;

    /** Takes the track (null for none) and starts over: no seek pending, not started, the first
        event next; also when the track is the one already held. */
    virtual void setTrack (Track::Ptr newTrack);

    /** Writes each value of a setting-change map (kind -> value, in key order) into the track's
        setting of that kind (Track::controllerSettings); other kinds are ignored and values are
        kept within the 16-bit range of a setting. */
    virtual void applyTrackSettings (const std::map<int32_t, int32_t>& changes);

    /** Hooks for the event handed out, in the order advance() calls them; empty here. */
    virtual void groupReached (const TrackEvent& group);
    virtual void eventReached (const TrackEvent& event, int eventIndex, int time);
    virtual void noteReached (const TabNote& note, const TrackEvent& event, int eventIndex, int noteIndex);

    /** Called by the first advance() after setTrack(); marks the traverser started. */
    virtual void start();

    /** Parks the traverser (nothing is handed out until a new track or a seek that finds an
        event) and drops a pending seek; `started` stays as it is. */
    virtual void resetPosition();

    /** Makes the next advance() look its position up by time first. */
    virtual void requestSeek();

    /** Hands out the event at the current index when it is due by `time` (plus the time offset),
        and moves on by one. Without a track, nothing. */
    virtual void advance (int time);

    Track* getTrack() const noexcept { return track.get(); }
    int getEventIndex() const noexcept { return eventIndex; }
    bool isStarted() const noexcept { return started; }
    bool isSeekRequested() const noexcept { return seekRequested; }

private:
    bool seekRequested = false;
    bool started = false;
    int timeOffset = 0; // added to every time advance() is given
    Track::Ptr track;
    int eventIndex = 0;

    JUCE_DECLARE_NON_COPYABLE (TrackTraverser)
};
