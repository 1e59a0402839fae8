/*
 * Gives the notes of a track their fretting fingers by a cheapest-path search over its runs of
 * equal grip number. Each search step lists the fingerings of the next run, kept in a small cache
 * keyed by the event before the run, and prices each one by comparing where the fingers press
 * before and after. Grip numbers must be set beforehand, since they decide where a run ends. Notes
 * are written after a goal is found, so a failed search leaves the track as it was.
 */
#include "instruments/song/annotators/FingerAnnotator.h"

#include "instruments/song/annotators/BestFirstSearch.h"
#include "instruments/song/annotators/Grip.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int fingeringCacheSets = 256;
constexpr int maxAlternatives = Grip::numFingers * maxFingerings; // first fingers 1 to 4
constexpr float stepCost = 0.1f;
constexpr float maxShiftCost = 1.0f;
constexpr float movedFingerCost = 2.0f;
constexpr float barreKeptCost = 1.0f;  // a barre finger that was or stays on the barre's fret
constexpr float barreMovedCost = 2.0f; // any other change of barre
constexpr float sameFret = 0.1f;
// Stands for a hand with nothing pressed. A real hand is at least 1 - 3 = -2 (finger 4 on fret 1),
// so taking up or leaving the neck costs the full shift.
constexpr int noHand = -10;
constexpr int noFret = -1;

/** A node of the search: the events [first, last] are played with `fingering`, the
    `alternative`-th fingering listed for them. */
struct Fingered
{
    int32_t first = 0;
    int32_t last = 0;
    int32_t alternative = 0;
    Grip fingering;

    // The fingering itself stays out of the key: listing a run again gives the same order, so the
    // index identifies it. Ways that reach the same fingering of a run thus share one node, and
    // the cheapest survives.
    SearchKey key() const noexcept { return { first, last, alternative }; }
};

/** The fingerings listed for the run of events that starts after some event. */
struct RunFingerings
{
    int from = std::numeric_limits<int>::min(); // the event before the run
    int last = 0;                               // the run's last event
    std::vector<Grip> fingerings;
};

/** Where each finger of a fingering presses: string and fret, fret noFret when unused. */
struct FingerPlaces
{
    std::array<int, Grip::numFingers + 1> string {};
    std::array<int, Grip::numFingers + 1> fret {};
    int hand = noHand;
    int barreFret = noFret;

    // Expects slots that hold finger numbers, as enumerateFingerings leaves them; other marks are
    // passed over.
    explicit FingerPlaces (const Grip& grip)
    {
        fret.fill (noFret);
        string.fill (-1);

        for (int s = Grip::numStrings - 1; s >= 0; --s)
        {
            for (int slot = Grip::firstFretSlot; slot <= Grip::lastFretSlot; ++slot)
            {
                const int finger = grip.slots[(size_t) s][(size_t) slot];
                if (finger >= 1 && finger <= Grip::numFingers)
                {
                    fret[(size_t) finger] = grip.fretOfSlot (slot);
                    string[(size_t) finger] = s; // the lowest string of a barre
                }
            }
        }

        // The lowest finger in use gives the hand's position, the fret where finger 1 would lie:
        // finger 2 on fret 6 puts the hand at 5.
        for (int finger = 1; finger <= Grip::numFingers; ++finger)
        {
            if (fret[(size_t) finger] > 0)
            {
                hand = fret[(size_t) finger] - (finger - 1);
                break;
            }
        }

        if (grip.barreSlot != 0)
            barreFret = grip.fretOfSlot (grip.barreSlot);
    }

    int fretOf (int finger) const noexcept
    {
        return finger >= 1 && finger <= Grip::numFingers ? fret[(size_t) finger] : noFret;
    }
};

// Prices the change between two fingerings. Hand positions are whole frets, so the shift part is
// either 0 or 1 however far the hand travels.
float moveCost (const Grip& from, const Grip& to)
{
    const FingerPlaces p (from), s (to);
    float cost = stepCost + std::min ((float) std::abs (p.hand - s.hand), maxShiftCost);

    for (int finger = 1; finger <= Grip::numFingers; ++finger)
    {
        // A finger idle on either side does not count as kept, so repeating a grip that uses one
        // finger still costs 0.1 + 3 * 2 = 6.1.
        const bool kept = p.fret[(size_t) finger] != noFret && s.fret[(size_t) finger] != noFret
                          && p.string[(size_t) finger] == s.string[(size_t) finger]
                          && std::abs (p.fret[(size_t) finger] - s.fret[(size_t) finger]) < sameFret;
        if (! kept)
            cost += movedFingerCost;
    }

    const bool fromBarre = from.barreSlot != 0, toBarre = to.barreSlot != 0;

    // With a barre on both sides the hand positions they imply are compared: finger 1 at fret 5
    // and finger 2 at fret 6 both give 5 and add nothing, while finger 1 sliding from fret 5 to 7
    // adds 1.
    if (! fromBarre && toBarre)
        cost += p.fretOf (to.barreFinger) == s.barreFret ? barreKeptCost : barreMovedCost;
    else if (fromBarre && ! toBarre)
        cost += s.fretOf (from.barreFinger) == p.barreFret ? barreKeptCost : barreMovedCost;
    else if (fromBarre && toBarre && p.barreFret + 1 - (int) from.barreFinger != s.barreFret + 1 - (int) to.barreFinger)
        cost += from.barreFinger == to.barreFinger ? barreKeptCost : barreMovedCost;

    return cost;
}

/** The run of events with one grip number that starts at `first`, its notes placed on a grip
    (an event whose note does not fit is left out whole), and every fingering of that grip. */
void listFingerings (const Track& track, int previous, RunFingerings& out)
{
    // Needs previous + 1 to be a valid event index, as the events are read unchecked.
    const int count = track.events.size();
    const int first = previous + 1;
    const auto gripNumber = track.events.getUnchecked (first)->grip;

    out.from = previous;
    out.last = first;
    while (out.last + 1 < count && track.events.getUnchecked (out.last + 1)->grip == gripNumber)
        ++out.last;

    Grip grip;
    for (int i = first; i <= out.last; ++i)
    {
        // The copy undoes the event's earlier notes too, and addNoteToGrip may have marked the
        // grip even when it returns false.
        const Grip before = grip;
        for (const auto& note : track.events.getUnchecked (i)->notes)
        {
            if (! addNoteToGrip (grip, note.string, note.fret))
            {
                grip = before;
                break;
            }
        }
    }

    grip.normalise();
    out.fingerings.clear();
    // Each call appends, so the list is cleared once above and the four first fingers share one
    // numbering. A run without fretted notes still gets entries, so the search can pass through
    // it.
    for (int finger = 1; finger <= Grip::numFingers; ++finger)
        enumerateFingerings (finger, out.fingerings, true, false, grip);
}

bool hasFingers (const Track& track)
{
    for (const auto* event : track.events)
        for (const auto& note : event->notes)
            if (note.finger >= 1 && note.finger <= Grip::numFingers)
                return true;
    return false;
}

// Goes by string and fret alone, so a note whose event was left out of the grip still gets a
// finger if its slot holds one.
uint8_t fingerFor (const Grip& fingering, const TabNote& note)
{
    const int base = fingering.baseFret, fret = note.fret;

    if (base == 0 || fret == 0 || note.string >= Grip::numStrings || fret < base || fret > base + Grip::windowSpan)
        return 0;

    // With base fret 5, fret 7 is read two slots after firstFretSlot.
    const auto value = fingering.slots[note.string][(size_t) (fret - base + Grip::firstFretSlot)];
    return value <= Grip::numFingers ? value : 0;
}
} // namespace

bool FingerAnnotator::annotate (Track& track, bool onlyIfNeeded)
{
    if (track.tuning.stringCount > maxSearchedStrings)
        return false;

    if (onlyIfNeeded && hasFingers (track))
        return true;

    const int count = track.events.size();
    std::vector<RunFingerings> cache ((size_t) fingeringCacheSets);
    BestFirstSearch<Fingered> search;

    // From before the first event, no finger down, to the cheapest fingering of the last run.
    const int goal = search.run (
        Fingered { -1, -1, 0, {} }, [count] (const Fingered& node) { return node.last >= count - 1; },
        [&] (const Fingered& node, auto&& add) {
            if (node.last + 1 >= count)
            {
                const Grip none;
                add (Fingered { node.last + 1, node.last + 2, 0, none }, moveCost (node.fingering, none));
                return;
            }

            // The offset keeps the start's -1 in range: it maps to set 255. Events 256 apart share
            // a set, so `from` must be checked before the list is used.
            auto& run = cache[(size_t) (node.last + fingeringCacheSets) % fingeringCacheSets];
            if (run.from != node.last)
                listFingerings (track, node.last, run);

            for (int i = 0; i < (int) run.fingerings.size(); ++i)
            {
                const auto& fingering = run.fingerings[(size_t) i];
                add (Fingered { node.last + 1, run.last, i, fingering }, moveCost (node.fingering, fingering));
            }
        });

    if (goal == BestFirstSearch<Fingered>::noNode)
        return false;

    // The start node has last -1 and is skipped, so an empty track passes through with nothing
    // written.
    for (const int index : search.pathTo (goal))
    {
        const auto& node = search.node (index).state;
        if (node.last < 0 || node.last >= count)
            continue;

        const auto gripNumber = track.events.getUnchecked (node.last)->grip;
        // Walking back to the change of grip number covers the whole run, because listFingerings
        // extends a run until that number changes.
        for (int i = node.last; i >= 0 && track.events.getUnchecked (i)->grip == gripNumber; --i)
            for (auto& note : track.events.getUnchecked (i)->notes)
                note.finger = fingerFor (node.fingering, note);
    }

    track.rebuildGrips();
    return true;
}

size_t FingerAnnotator::searchBytes() noexcept
{
    // Counts every cache set as if it held maxAlternatives fingerings.
    return BestFirstSearch<Fingered>::reservedBytes()
           + fingeringCacheSets * (sizeof (RunFingerings) + (size_t) maxAlternatives * sizeof (Grip));
}
