#pragma once

// The instrument a restored patch asks for and this system does not have: when the patch tree's
// instrument slot names an SFZ sample bank ("Strings (SFZ)") that the catalogue's instrument list
// does not hold, that name; the user can then be offered the bank's download. Any other module,
// an empty slot or a listed bank gives the empty text. The restore itself never waits for this:
// the slot simply stays empty.
//
// Message thread (the catalogue's lists are rebuilt there).

#include "rack/ModuleList.h"

#include <juce_data_structures/juce_data_structures.h>

/** The display names of SFZ banks end with this. */
inline constexpr const char* sfzBankSuffix = " (SFZ)";

/** The missing instrument of the patch tree (see the file comment), or the empty text. */
juce::String findMissingInstrument (const juce::ValueTree& patchTree, const ModuleList& instruments);
