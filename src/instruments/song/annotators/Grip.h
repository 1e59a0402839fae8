#pragma once

// One hand position on the six lowest strings of a fretted instrument: for each string an
// open-string mark and four fret slots (a window of four frets from baseFret up), each slot empty,
// used, or holding the finger that presses it, and an optional barre. The grip annotator grows a
// grip note by note with addNoteToGrip(), which keeps the window within four frets and accepts a
// note only when some fingering of the grown grip exists; the finger annotator lists every
// fingering of a grip with enumerateFingerings().
//
// Threads: a plain value; whoever owns a copy owns its thread (the annotators run on the message
// thread).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct Grip
{
    static constexpr int numStrings = 6;                            // strings a grip can hold (0 = lowest)
    static constexpr int numSlots = 5;                              // the open-string mark and four fret slots
    static constexpr int openSlot = 0;                              // slot of the open-string mark
    static constexpr int firstFretSlot = 1;                         // slot of baseFret
    static constexpr int lastFretSlot = 4;                          // slot of baseFret + windowSpan
    static constexpr int windowSpan = lastFretSlot - firstFretSlot; // frets above baseFret in the window
    static constexpr int numFingers = 4;                            // fingers 1 (index) to 4 (little finger)

    static constexpr uint8_t emptySlot = 255;
    static constexpr uint8_t usedSlot = 254; // used, no finger given yet
    static constexpr uint8_t usedOpen = 0;   // a used open-string mark after normalise()

    /** Per string (string 0 first): emptySlot, usedSlot, usedOpen (open mark only) or a finger. */
    std::array<std::array<uint8_t, numSlots>, numStrings> slots { emptyString(), emptyString(), emptyString(),
                                                                  emptyString(), emptyString(), emptyString() };
    uint8_t baseFret = 0;    // fret of slot 1; 0 while the grip holds no fretted note
    uint8_t barreSlot = 0;   // fret slot played as a barre; 0 = none
    uint8_t barreFinger = 0; // finger of the barre

    bool isUsed (int string, int slot) const noexcept { return slots[(size_t) string][(size_t) slot] != emptySlot; }

    /** The fret a fret slot stands for. */
    int fretOfSlot (int slot) const noexcept { return (int) baseFret + slot - firstFretSlot; }

    /** Every used fret slot back to usedSlot and every used open mark to usedOpen. */
    void normalise() noexcept;

    /** The sum over strings of (used slots of the string - 1), strings with none counting 0. */
    int complexity() const noexcept;

    /** True when no slot is used. */
    bool isEmpty() const noexcept;

    bool operator== (const Grip& other) const noexcept
    {
        return slots == other.slots && baseFret == other.baseFret && barreSlot == other.barreSlot
               && barreFinger == other.barreFinger;
    }

private:
    static constexpr std::array<uint8_t, numSlots> emptyString() noexcept
    {
        return { emptySlot, emptySlot, emptySlot, emptySlot, emptySlot };
    }
};

/** Places a note on the grip: an open string marks its open slot; a fretted note opens the window
    at its fret, falls into the window, or moves the window down to it when every used fret stays
    within four frets of it. The grip is then normalised, and the answer is whether some fingering
    of it exists (first finger 1 to 4, barres allowed). A string beyond the grip's strings, or a
    fret the window cannot take, fails. The grip may have changed even when the answer is false. */
bool addNoteToGrip (Grip& grip, int string, int fret);

/** Appends the complete fingerings of a normalised grip to `results`: the grip with a finger on
    every used fret slot, giving fingers from firstFinger on, slot by slot and string by string, a
    slot of two or more strings with nothing below them becoming a barre when barreAllowed. Unless
    noAlternatives, the fingerings without that barre (for two-string slots) and those that leave
    a finger out at an empty slot are listed as well. At most maxFingerings per call. */
void enumerateFingerings (int firstFinger, std::vector<Grip>& results, bool barreAllowed, bool noAlternatives,
                          Grip grip);

/** The most fingerings one enumerateFingerings() call appends: each of the four fret slots
    branches at most in two. */
constexpr int maxFingerings = 16;
