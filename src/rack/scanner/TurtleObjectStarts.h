#pragma once

// A check of a Turtle text before the Turtle reader the LV2 library uses (serd, as JUCE bundles
// it) reads it, for two faults of that reader:
//  - where an object begins with a byte that begins no term (no IRI, prefixed name, blank node,
//    literal, number, collection or bracket), such as the ";" of "<a> <b> ;" whose object is
//    missing, the reader looks at the byte before the start of the name it has read (none),
//    outside what it may read, before it refuses the text. Such a text is never Turtle;
//  - it reads each blank node property list and collection inside another a level deeper on its
//    thread's stack, which a few thousand levels overflow.
// Such a text is refused here, before any reader meets it.
//
// The text is read as the LV2 library reads it (strictly: it stops at the first statement it
// cannot read), one statement at a time, and a TurtleFollower follows it: where the follower
// knows the text, it says where objects begin, and a byte that begins no term is handed to the
// reader only where no object begins. The reader itself has the last word: where the follower
// says such a byte begins an object, or where it is lost (in a text it does not know, which the
// reader may still read, until the reader has read that statement), a second reader is handed the
// same statement up to that byte and then an empty collection: when the second reader reads that
// as an object, the first one would have begun an object at the byte (for the four bytes that
// the term before may take as its own, the second reader is asked about that term as well). So a
// text is refused only where the reader itself begins an object, and a text the follower knows
// costs one reading.
//
// Each byte asked about costs a reading of its statement up to there: the check stops, and
// refuses the text, when those readings would come to more than a budget in proportion to the
// text.
//
// Any thread; nothing is shared.

#include <cstddef>
#include <string>

namespace TurtleObjectStarts
{
/** The readings of statements the check may spend, as bytes handed to the second reader: this
    many for each byte of the text, and baseBudgetBytes more. A text the follower knows takes one
    statement's reading at most; the follower is lost only in a text that is no Turtle, mostly past
    a fault in a statement that the reader refuses. */
inline constexpr std::size_t budgetBytesPerByte = 4;
inline constexpr std::size_t baseBudgetBytes = 256 * 1024;

/** How many blank node property lists and collections may be open at once. The LV2 bundles
    Debian ships open four at most; the reader overflows its stack some ten thousand levels deep
    on a thread's 8 MB (built with AddressSanitizer), twenty thousand otherwise. */
inline constexpr std::size_t maxDepth = 256;

enum class Verdict
{
    /** No object begins with a byte that begins no term (the text may still be no Turtle: the
        reader says so when it reads it). */
    clean,
    /** The text holds a NUL byte, which the reader takes as the end of a text it reads whole and
        passes over in a file it reads: no text file holds one. */
    holdsNul,
    /** An object begins at the byte with one that begins no term. */
    objectWithoutTerm,
    /** A blank node named "B" and a digit after one named "b" and a digit, which the reader reads
        differently once it has met the first (TurtleObjectStarts.cpp says why that matters). */
    blankNodeClash,
    /** The check would spend more than its budget before the byte. */
    overBudget,
    /** More than maxDepth blank node property lists and collections are open at the byte (where
        the follower is lost: may be, counting the brackets since it lost its way). */
    tooDeep
};

struct Result
{
    Verdict verdict = Verdict::clean;
    /** Where: the byte's offset in the text, with its line and column (both from 1, the column in
        bytes, as the reader counts them). */
    std::size_t offset = 0, line = 0, column = 0;
    /** What the check spent of its budget: none in a text the follower knows throughout. */
    std::size_t spent = 0;
};

/** Checks the text. */
Result check (const std::string& text);

/** What the check found, as a reader's complaint ("line L, column C: ..."); empty when clean. */
std::string describe (const Result& result, const std::string& text);
} // namespace TurtleObjectStarts
