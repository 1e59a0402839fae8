/*
 * Places notes in a grip's movable window of frets and works out which fingers can press the
 * result. addNoteToGrip marks a slot, moving the window down when the fret lies below it, and then
 * asks whether a fingering exists; enumerateFingerings lists the fingerings themselves. Both rest
 * on the same recursive walk from low frets to high, which hands out fingers in rising order.
 * Slots carry plain use marks before a walk and finger numbers in its results.
 */
#include "instruments/song/annotators/Grip.h"

#include <algorithm>
#include <cstdlib>

// Turns finger numbers back into plain use marks; the base fret and the barre fields keep their
// values.
void Grip::normalise() noexcept
{
    for (auto& string : slots)
    {
        for (int slot = firstFretSlot; slot <= lastFretSlot; ++slot)
            if (string[(size_t) slot] != emptySlot)
                string[(size_t) slot] = usedSlot;

        if (string[openSlot] != emptySlot)
            string[openSlot] = usedOpen;
    }
}

// Sums the places beyond the first on each string, the open one included: a string used open and
// at two frets adds 2, an unused string 0.
int Grip::complexity() const noexcept
{
    int sum = 0;

    for (const auto& string : slots)
    {
        const auto used = (int) std::count_if (string.begin(), string.end(), [] (uint8_t v) { return v != emptySlot; });
        sum += std::max (used - 1, 0);
    }

    return sum;
}

bool Grip::isEmpty() const noexcept
{
    for (const auto& string : slots)
        for (const auto value : string)
            if (value != emptySlot)
                return false;

    return true;
}

namespace
{
constexpr int lastFinger = Grip::numFingers;

/** Walks the fingering branches slot by slot, appending complete fingerings, or only telling
    whether one exists when there is nowhere to append them. */
class FingeringWalk
{
public:
    FingeringWalk (std::vector<Grip>* resultsToFill, bool alternativesAllowed)
        : results (resultsToFill),
          alternatives (alternativesAllowed)
    {
    }

    bool found() const noexcept { return anyFound; }

    // The grip is taken by value so that each branch writes fingers into its own copy. `finger` is
    // the next free finger and may reach lastFinger + 1, which fails only if another press
    // follows.
    void walk (Grip grip, int slot, int finger, bool barreAllowed)
    {
        if (anyFound && results == nullptr)
            return;

        if (slot > Grip::lastFretSlot)
        {
            anyFound = true;
            // The cap holds for one walk, not for the length of a vector that several walks fill.
            if (results != nullptr && appended < maxFingerings)
            {
                results->push_back (grip);
                ++appended;
            }
            return;
        }

        int usedStrings = 0, lowest = -1, highest = -1;
        for (int s = 0; s < Grip::numStrings; ++s)
        {
            if (grip.isUsed (s, slot))
            {
                ++usedStrings;
                highest = s;
                if (lowest < 0)
                    lowest = s;
            }
        }

        // barreSlot 0 means no barre yet, which limits a grip to one.
        if (barreAllowed && grip.barreSlot == 0 && usedStrings >= 2 && clearBelow (grip, lowest, slot))
        {
            // Two strings may also take a finger each, but three or more must be barred here. The
            // plain existence check can leave that branch out: the barre needs one finger less,
            // and neither branch can barre again later.
            if (usedStrings == 2 && alternatives)
                walk (grip, slot, finger, false);

            if (finger > lastFinger)
                return;

            grip.barreSlot = (uint8_t) slot;
            grip.barreFinger = (uint8_t) finger;
            for (int s = lowest; s <= highest; ++s)
                if (grip.isUsed (s, slot))
                    grip.slots[(size_t) s][(size_t) slot] = (uint8_t) finger;

            walk (grip, slot + 1, finger + 1, barreAllowed);
            return;
        }

        bool earlierUsed = false;
        for (int s = 0; s < Grip::numStrings; ++s)
            for (int earlier = Grip::firstFretSlot; earlier < slot; ++earlier)
                earlierUsed = earlierUsed || grip.isUsed (s, earlier);

        // Without a barre each used string takes its own finger in string order: from finger 3,
        // two strings get 3 and 4, and a third ends the branch.
        for (int s = 0; s < Grip::numStrings; ++s)
        {
            if (! grip.isUsed (s, slot))
                continue;
            if (finger > lastFinger)
                return;
            grip.slots[(size_t) s][(size_t) slot] = (uint8_t) finger++;
        }

        // An empty fret between presses may leave a finger out. With finger 1 down, one empty slot
        // and then a note, the note is listed with finger 3 first and then with finger 2.
        if (alternatives && finger < lastFinger && usedStrings == 0 && earlierUsed)
            walk (grip, slot + 1, finger + 1, barreAllowed);

        walk (grip, slot + 1, finger, barreAllowed);
    }

private:
    /** True when every string from `lowest` up has its open mark and the fret slots below `slot`
        empty, so a barre at `slot` presses nothing it should not. */
    static bool clearBelow (const Grip& grip, int lowest, int slot) noexcept
    {
        for (int s = lowest; s < Grip::numStrings; ++s)
            for (int below = Grip::openSlot; below < slot; ++below)
                if (grip.isUsed (s, below))
                    return false;
        return true;
    }

    std::vector<Grip>* results;
    bool alternatives;
    bool anyFound = false;
    int appended = 0;
};

bool hasFingering (const Grip& grip)
{
    // Alternatives are off because they only use up more fingers, so they cannot make an
    // impossible grip playable.
    for (int first = 1; first <= lastFinger; ++first)
    {
        FingeringWalk walk (nullptr, false);
        walk.walk (grip, Grip::firstFretSlot, first, true);
        if (walk.found())
            return true;
    }

    return false;
}

/** Moves the fret window down by `steps` slots; false (grip unchanged) when a used slot would be
    pushed past the last fret slot. */
bool shiftWindowDown (Grip& grip, int steps)
{
    // All strings are checked before any is moved, which is what leaves the grip unchanged on
    // failure.
    for (const auto& string : grip.slots)
        for (int slot = Grip::lastFretSlot - steps + 1; slot <= Grip::lastFretSlot; ++slot)
            if (slot >= Grip::firstFretSlot && string[(size_t) slot] != Grip::emptySlot)
                return false;

    // Runs from the last slot down so that each mark is read before its slot is overwritten.
    for (auto& string : grip.slots)
        for (int slot = Grip::lastFretSlot; slot >= Grip::firstFretSlot; --slot)
            string[(size_t) slot] =
                slot - steps >= Grip::firstFretSlot ? string[(size_t) (slot - steps)] : Grip::emptySlot;

    return true;
}
} // namespace

// A false result does not mean an untouched grip: when the note fits the window but no fingering
// exists, its mark stays. Callers that go on with the grip must restore a copy.
bool addNoteToGrip (Grip& grip, int string, int fret)
{
    if (string < 0 || string >= Grip::numStrings || fret < 0 || fret > 255)
        return false;

    auto& slots = grip.slots[(size_t) string];
    const int base = grip.baseFret;

    if (fret == 0)
    {
        // normalise() below turns this into the open mark.
        slots[Grip::openSlot] = Grip::usedSlot;
    }
    else if (base == 0)
    {
        // The first fretted note fixes the window, with its fret in the first slot.
        grip.baseFret = (uint8_t) fret;
        slots[Grip::firstFretSlot] = Grip::usedSlot;
    }
    else if (fret >= base && fret <= base + Grip::windowSpan)
    {
        slots[(size_t) (fret - base + Grip::firstFretSlot)] = Grip::usedSlot;
    }
    else
    {
        // The window may be wider than the frets in use, so the real span is measured before
        // deciding whether it can move.
        int lowest = base, highest = base;
        bool anyFretted = false;

        for (int s = 0; s < Grip::numStrings; ++s)
        {
            for (int slot = Grip::firstFretSlot; slot <= Grip::lastFretSlot; ++slot)
            {
                if (! grip.isUsed (s, slot))
                    continue;
                const int used = grip.fretOfSlot (slot);
                lowest = anyFretted ? std::min (lowest, used) : used;
                highest = anyFretted ? std::max (highest, used) : used;
                anyFretted = true;
            }
        }

        // The last test turns down any fret above the window, since such a fret is more than
        // windowSpan from the base.
        if (highest - std::min (lowest, fret) > Grip::windowSpan || std::max (highest, fret) - lowest > Grip::windowSpan
            || std::abs (base - fret) > Grip::windowSpan)
            return false;

        // Only a fret below the window gets here: the window moves down to it.
        if (! shiftWindowDown (grip, base - fret))
            return false;

        // Base and marks move together, so each mark keeps its fret: from base 5 to 4, a note on
        // fret 5 goes from the first slot to the second.
        grip.baseFret = (uint8_t) fret;
        slots[Grip::firstFretSlot] = Grip::usedSlot;
    }

    grip.normalise();
    return hasFingering (grip);
}

// Appends without clearing, at most maxFingerings per call, and nothing if the fingers from
// firstFinger up do not suffice.
void enumerateFingerings (int firstFinger, std::vector<Grip>& results, bool barreAllowed, bool noAlternatives,
                          Grip grip)
{
    FingeringWalk walk (&results, ! noAlternatives);
    walk.walk (grip, Grip::firstFretSlot, firstFinger, barreAllowed);
}
