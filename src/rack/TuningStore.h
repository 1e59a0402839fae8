#pragma once

// How a patch document keeps the instrument's open strings: one child per instrument,
// "tuning-bass" in the bass edition and "tuning-guitar" in the guitar edition, whose value is a
// signed 64-bit mask in which bit i means that MIDI pitch 28 + i is an open string. The mask
// keeps neither the strings' order nor repeated pitches; it is read back lowest pitch first, at
// most seven strings. Documents may hold the other edition's child too; it stays untouched.
//
// Pure functions on a tree the caller owns (the controller's patch tree: message thread).

#include "model/Tuning.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

namespace TuningStore
{
inline constexpr int lowestPitch = 28;                // bit 0 of the mask
inline constexpr int highestPitch = lowestPitch + 63; // bit 63

/** "tuning-bass" or "tuning-guitar". */
juce::String keyFor (bool bassEdition);

/** The mask of the tuning's strings (at most seven); strings outside lowestPitch to highestPitch
    cannot be stored and are left out. */
int64_t maskOf (const Tuning& tuning);

/** The strings of a mask, lowest first, at most seven; the entries after the last string are 0.
    The mask 0 stands for whenEmpty. */
Tuning tuningOf (int64_t mask, const Tuning& whenEmpty);

/** The stored mask; 0 when the child, its value or a readable 64-bit number is missing. */
int64_t readMask (const juce::ValueTree& tree, const juce::String& key);

/** Stores the mask as a 64-bit integer, making the child when missing. */
void writeMask (juce::ValueTree& tree, const juce::String& key, int64_t mask);
} // namespace TuningStore
