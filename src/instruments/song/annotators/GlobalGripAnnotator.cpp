#include "instruments/song/annotators/GlobalGripAnnotator.h"

#include "instruments/song/annotators/BestFirstSearch.h"
#include "instruments/song/annotators/Grip.h"

#include <array>
#include <limits>

namespace
{
constexpr uint8_t unsetGrip = 255; // a grip number that, like 0, says nothing about the track
constexpr float extraPlaceCost = 0.5f;
constexpr int gripCacheSets = 1024;

/** A node of the search: the events [first, last] form one grip. */
struct GripRange
{
    int32_t first = 0;
    int32_t last = 0;

    SearchKey key() const noexcept { return { first, last, 0 }; }
};

struct GripStep
{
    int32_t last = 0;
    float cost = 0.0f;
};

/** The grips that can follow a grip ending at some event, by how far they reach. */
struct GripSteps
{
    int from = std::numeric_limits<int>::min(); // the event the previous grip ends at
    int count = 0;
    std::array<GripStep, GlobalGripAnnotator::maxGripEvents + 1> steps {};

    void add (int32_t last, float cost) noexcept
    {
        if (count < (int) steps.size())
            steps[(size_t) count++] = { last, cost };
    }
};

/** Whether the notes of a chord join the grip: no fretted note on a string whose open string is
    in the grip, no string at two frets, and a fingering for all of it. */
bool addChord (Grip& grip, const std::vector<TabNote>& notes)
{
    if (grip.complexity() > 1)
        return false;

    for (const auto& note : notes)
    {
        const int string = note.string, fret = note.fret;
        if (string >= Grip::numStrings)
            return false;

        if (fret > 0 && grip.isUsed (string, Grip::openSlot))
            return false;

        for (int slot = Grip::firstFretSlot; slot <= Grip::lastFretSlot; ++slot)
            if (grip.isUsed (string, slot) && grip.fretOfSlot (slot) != fret)
                return false;

        if (! addNoteToGrip (grip, string, fret))
            return false;
    }

    return true;
}

/** Lists the grips that can follow one ending at event `previousLast`. */
void findSteps (const Track& track, int previousLast, GripSteps& out)
{
    const int count = track.events.size();
    const int start = previousLast + 1;
    out.from = previousLast;
    out.count = 0;

    if (start >= count)
    {
        out.add (start + 1, 1.0f);
        return;
    }

    Grip grip;
    bool singleNotesOnly = true;

    for (int k = start; k < count;)
    {
        const auto& notes = track.events.getUnchecked (k)->notes;
        const Grip before = grip;
        bool fits = true;

        if (notes.size() == 1 && singleNotesOnly)
        {
            fits = addNoteToGrip (grip, notes.front().string, notes.front().fret);
        }
        else if (! notes.empty())
        {
            fits = addChord (grip, notes);
            singleNotesOnly = singleNotesOnly && ! fits;
        }

        if (! fits)
        {
            // An event no grip holds gets one of its own; the next event starts afresh.
            if (out.count == 0)
                out.add (start, 1.0f);
            grip = before;
            return;
        }

        int last = k;
        while (last + 1 < count && track.events.getUnchecked (last + 1)->notes.empty())
            ++last;

        out.add (last, singleNotesOnly ? 1.0f : 1.0f + extraPlaceCost * (float) grip.complexity());

        if (last >= previousLast + GlobalGripAnnotator::maxGripEvents || last >= count - 1)
            return;

        k = last + 1;
    }
}

bool hasGripNumbers (const Track& track)
{
    for (const auto* event : track.events)
        if (event->grip != 0 && event->grip != unsetGrip)
            return true;
    return false;
}
} // namespace

bool GlobalGripAnnotator::annotate (Track& track, bool onlyIfNeeded)
{
    if (track.tuning.stringCount > maxSearchedStrings)
        return false;

    if (onlyIfNeeded && hasGripNumbers (track))
    {
        track.rebuildGrips();
        return true;
    }

    const int count = track.events.size();
    std::vector<GripSteps> cache ((size_t) gripCacheSets);
    BestFirstSearch<GripRange> search;

    // From before the first event to the cheapest split that covers the last one.
    const int goal = search.run (
        GripRange { -1, -1 }, [count] (const GripRange& range) { return range.last >= count - 1; },
        [&] (const GripRange& range, auto&& add) {
            auto& steps = cache[(size_t) (range.last + gripCacheSets) % gripCacheSets];
            if (steps.from != range.last)
                findSteps (track, range.last, steps);

            for (int i = 0; i < steps.count; ++i)
                add (GripRange { range.last + 1, steps.steps[(size_t) i].last }, steps.steps[(size_t) i].cost);
        });

    if (goal == BestFirstSearch<GripRange>::noNode)
        return false;

    uint8_t number = 0;
    for (const int node : search.pathTo (goal))
    {
        const auto& range = search.node (node).state;
        for (int i = std::max (range.first, 0); i <= range.last && i < count; ++i)
            track.events.getUnchecked (i)->grip = number;
        ++number;
    }

    track.rebuildGrips();
    return true;
}

size_t GlobalGripAnnotator::searchBytes() noexcept
{
    return BestFirstSearch<GripRange>::reservedBytes() + gripCacheSets * sizeof (GripSteps);
}
