#pragma once

// The parameter rules the built-in MIDI machines share: values arrive as doubles from 0 to 1 and
// become integer or boolean settings with floor(k × x + 0.5) or x > 0.5; a machine's state is one
// 32-bit float per parameter, in parameter order. Values from editors, hosts and patches are
// checked here: NaN is ignored, anything else is held to 0..1 before the mapping, so a setting
// never leaves its range. A state block is applied only when its size is one the machine reads.
//
// Threads: called by the machines' parameter and state operations on the message thread; the
// functions keep no state of their own.

#include "model/Parameterized.h"

#include <juce_core/juce_core.h>

namespace MachineParameters
{
/** False for NaN (the value must be ignored); otherwise true, with `value` held to 0..1. */
bool readNormalised (double& value) noexcept;

/** floor(scale × x + 0.5) for an x already held to 0..1 (readNormalised). */
int scaledSetting (double x, int scale) noexcept;

/** x > 0.5. */
inline bool switchSetting (double x) noexcept
{
    return x > 0.5;
}

/** Appends one float per parameter (getParameter(i), narrowed), in parameter order. */
void appendState (Parameterized& machine, juce::MemoryBlock& state);

/** Applies a block of exactly four bytes per parameter with setParameter, in order; true when
    applied. Any other size (or no data) changes nothing. A NaN value leaves its parameter as it
    was. */
bool applyState (Parameterized& machine, const void* data, int sizeInBytes);

/** Reads the `index`-th float of a state block (host byte order, as appendState writes it). */
float stateValue (const void* data, int index) noexcept;

/** "+3", "-2", "0": a signed setting as the editors show it. */
juce::String signedText (int value);
} // namespace MachineParameters
