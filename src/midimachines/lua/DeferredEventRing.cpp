#include "midimachines/lua/DeferredEventRing.h"

bool DeferredEventRing::dropsEndOfLostStart (const Event& event) noexcept
{
    if (event.kind != Event::Kind::note || event.value != 0 || ! markStartLost (event.channel, event.key, false))
        return false;

    lost.fetch_add (1, std::memory_order_relaxed);
    return true;
}

bool DeferredEventRing::push (const Event& event) noexcept
{
    if (numWaiting < capacity)
    {
        events[(std::size_t) numWaiting++] = event;
        return true;
    }

    // A full ring. A note start or a control change that finds no room is lost (and the start's
    // end will be too, so the script never sees an end without its start); a note end is kept
    // at the cost of what matters less, since an end the script never sees leaves notes hanging.
    const bool isNoteEnd = event.kind == Event::Kind::note && event.value == 0;

    if (! isNoteEnd)
    {
        lost.fetch_add (1, std::memory_order_relaxed);

        if (event.kind == Event::Kind::note)
            markStartLost (event.channel, event.key, true);

        return true;
    }

    // The end of a note whose start still waits: the script never saw the note; both go.
    if (const int latest = findLatestNote (event.channel, event.key);
        latest >= 0 && events[(std::size_t) latest].value > 0)
    {
        remove (latest);
        lost.fetch_add (2, std::memory_order_relaxed);
        return true;
    }

    // Room from a waiting control change, else from the newest waiting note start (whose end is
    // then dropped when it comes).
    int victim = -1;

    for (int i = 0; i < numWaiting && victim < 0; ++i)
        if (events[(std::size_t) i].kind == Event::Kind::control)
            victim = i;

    for (int i = numWaiting; --i >= 0 && victim < 0;)
    {
        const auto& waiting = events[(std::size_t) i];

        if (waiting.kind == Event::Kind::note && waiting.value > 0
            && findLatestNote (waiting.channel, waiting.key) == i)
        {
            markStartLost (waiting.channel, waiting.key, true);
            victim = i;
        }
    }

    lost.fetch_add (1, std::memory_order_relaxed);

    if (victim < 0)
        return false; // a ring of nothing but note ends

    remove (victim);
    events[(std::size_t) numWaiting++] = event;
    return true;
}

int DeferredEventRing::findLatestNote (int channel, int key) const noexcept
{
    for (int i = numWaiting; --i >= 0;)
    {
        const auto& waiting = events[(std::size_t) i];

        if (waiting.kind == Event::Kind::note && waiting.channel == channel && waiting.key == key)
            return i;
    }

    return -1;
}

bool DeferredEventRing::markStartLost (int channel, int key, bool startLost) noexcept
{
    return lostStarts.set (KeyBits::slotOf (channel, key), startLost);
}

void DeferredEventRing::remove (int index) noexcept
{
    for (int i = index + 1; i < numWaiting; ++i)
        events[(std::size_t) (i - 1)] = events[(std::size_t) i];

    --numWaiting;
}
