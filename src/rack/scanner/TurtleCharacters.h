#pragma once

// The bytes and characters of Turtle as the LV2 library's Turtle reader (serd) takes them, for
// TurtleFollower: which begin or continue a name, which an escape may follow with, which no IRI
// holds, and which characters of several bytes a name may hold (the W3C's ranges: the reader
// takes exactly those).
//
// Any thread; nothing is shared.

#include <string>

namespace TurtleCharacters
{
bool isSpace (unsigned char byte);
bool isDigit (unsigned char byte);
bool isHexDigit (unsigned char byte);
bool isAsciiLetter (unsigned char byte);

/** A letter of a name: an ASCII letter, or a byte of a character of several bytes (the reader
    tells which of those are letters; a byte the follower takes for one where the reader does not
    is where the reader stops). */
bool isLetter (unsigned char byte);

/** A byte that may stand anywhere in a name after its first. */
bool isNameByte (unsigned char byte);

/** The bytes a backslash escapes in a name's local part. */
bool isNameEscape (unsigned char byte);

/** The bytes a backslash escapes in a literal ("u" and "U" begin a code point's escape). */
bool isStringEscape (unsigned char byte);

/** Bytes no IRI holds (the reader refuses them; a backslash only begins an escape). */
bool isRefusedInIri (unsigned char byte);

/** Whether a character of several bytes may begin a name's prefix or local part. */
bool isNameStart (unsigned int codePoint);

/** Whether it may stand further in a name (or first in a blank node's label, as the reader
    takes it): a name's start, a middle dot, a combining mark or a tie. */
bool isNameMiddle (unsigned int codePoint);

/** Whether the text equals the keyword (lower-case) but for the case of its letters. */
bool equalsIgnoringCase (const std::string& text, const char* keyword);
} // namespace TurtleCharacters
