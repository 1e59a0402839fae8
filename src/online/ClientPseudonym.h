#pragma once

// The client id that the download client sends with its renew request. The platform's machine
// identifier carries the network hardware address, a persistent hardware identifier that the
// server has no need of; the client sends a stable pseudonym of the same shape instead: "M" and
// six two-digit lower-case hexadecimal bytes joined by "-", taken from the SHA-512 digest of a
// fixed product salt followed by the machine identifier. The same machine always gets the same
// pseudonym, and the address cannot be read back from it.
//
// Any thread.

#include <juce_core/juce_core.h>

/** The pseudonym of a machine identifier (18 characters). */
juce::String makeClientPseudonym (const juce::String& machineIdentifier);
