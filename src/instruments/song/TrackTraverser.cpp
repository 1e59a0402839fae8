/*
 * Plays a track's events to overridable hooks as time passes. advance() resolves a pending seek
 * into eventIndex, returns if that event is not yet due, and otherwise applies settings and calls
 * the hooks. The index and flags carry over between calls, so setTrack() resets them together.
 */
#include "instruments/song/TrackTraverser.h"

#include <limits>

void TrackTraverser::setTrack (Track::Ptr newTrack)
{
    track = std::move (newTrack);
    seekRequested = false;
    started = false;
    eventIndex = 0;
}

void TrackTraverser::applyTrackSettings (const std::map<int32_t, int32_t>& changes)
{
    if (track == nullptr)
        return;

    for (const auto& [kind, value] : changes)
    {
        if (kind < 0 || kind >= Track::numControllerKinds)
            continue;

        // Kind 2 lands in settings[6], and a value of 40000 is stored as 32767. The write changes
        // the shared track itself.
        const auto setting = (size_t) Track::controllerSettings[(size_t) kind];
        track->settings[setting] = (int16_t) juce::jlimit<int32_t> (std::numeric_limits<int16_t>::min(),
                                                                    std::numeric_limits<int16_t>::max(), value);
    }
}

void TrackTraverser::groupReached (const TrackEvent&)
{
}

void TrackTraverser::eventReached (const TrackEvent&, int, int)
{
}

void TrackTraverser::noteReached (const TabNote&, const TrackEvent&, int, int)
{
}

void TrackTraverser::start()
{
    started = true;
}

void TrackTraverser::resetPosition()
{
    seekRequested = false;
    eventIndex = parked;
}

void TrackTraverser::requestSeek()
{
    seekRequested = true;
}

void TrackTraverser::advance (int time)
{
    if (track == nullptr)
        return;

    const Track::Ptr held = track; // a hook that sets another track leaves this one alive
    const int t = time + timeOffset;

    if (! started)
        start();

    const int n = held->events.size();

    if (seekRequested)
    {
        // Cleared even if the event found is not due yet: with events at 10, 20 and 30, a seek at
        // 15 selects 20, and later calls wait for it.
        seekRequested = false;

        if (n == 0 || held->events.getUnchecked (n - 1)->time < t)
            eventIndex = parked;
        else
            eventIndex = held->findEvent (t, 0, n - 1, Track::KindSelection {});
    }

    if (eventIndex < 0 || eventIndex >= n)
        return;

    const auto& event = *held->events.getUnchecked (eventIndex);
    const int due = event.time;

    if (due > t)
        return;

    if (const auto changes = held->controllers.lower_bound (due);
        changes != held->controllers.end() && changes->first == due)
        applyTrackSettings (changes->second);

    for (const auto* group : held->grips)
    {
        // Grips follow event order, so a later one ends the search.
        if (group->time > due)
            break;

        if (group->time == due)
        {
            groupReached (*group);
            break;
        }
    }

    // Copied because a hook may change eventIndex while the notes are still being handed out.
    const int index = eventIndex;
    eventReached (event, index, t);

    for (size_t j = 0; j < event.notes.size(); ++j)
        noteReached (event.notes[j], event, index, (int) j);

    if (track == held) // a hook that set a track started that one over
        ++eventIndex;
}
