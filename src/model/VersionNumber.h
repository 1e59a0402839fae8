#pragma once

// The program's version texts as numbers, so that two versions compare as ints: "a.b.c" is
// (a << 16) | (b << 8) | c. The update checker reads the versions of the maker's update file
// with it, and the main window the running product's own version.
//
// Threads: a pure function; any thread.

#include <juce_core/juce_core.h>

/** Splits the text at "." into exactly three parts (an empty part counts, as 0), reads each
    like C's atoi after trimming white space (leading digits with an optional sign; no digits
    give 0) and joins them as (a << 16) | (b << 8) | c. The parts are joined with OR, so a part
    of 256 or more spills into the one to its left ("1.256.0" is 65536). Any other number of
    parts gives 0, which also stands for "not a version". */
int parseVersionNumber (const juce::String& text);
