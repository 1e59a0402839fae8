/*
 * Sorts bytes and code points of Turtle text by fixed comparisons and tables, with no state
 * between calls. The byte tests see one byte before its character is decoded, so there a byte from
 * 0x80 up can only be taken for a letter. Once the code point is put together, isNameStart() and
 * isNameMiddle() judge it against the ranges.
 */
#include "rack/scanner/TurtleCharacters.h"

#include <cstddef>
#include <cstring>

namespace
{
// Both ends belong to the range, so a single character is written with equal ends, as { 0xB7, 0xB7
// }.
struct CodePoints
{
    unsigned int first, last;
};

/** The characters of several bytes that may begin a name's prefix or local part (the W3C's, as
    the reader takes them). */
constexpr CodePoints nameStartCharacters[] = { { 0xC0, 0xD6 },     { 0xD8, 0xF6 },     { 0xF8, 0x2FF },
                                               { 0x370, 0x37D },   { 0x37F, 0x1FFF },  { 0x200C, 0x200D },
                                               { 0x2070, 0x218F }, { 0x2C00, 0x2FEF }, { 0x3001, 0xD7FF },
                                               { 0xF900, 0xFDCF }, { 0xFDF0, 0xFFFD }, { 0x10000, 0xEFFFF } };
/** Those that may stand further in a name (and first in a blank node's label, as the reader takes
    them): the same, a middle dot, combining marks and two ties. */
constexpr CodePoints nameMiddleCharacters[] = { { 0xB7, 0xB7 }, { 0x300, 0x36F }, { 0x203F, 0x2040 } };

// Looks through the ranges in turn. 0xD7 lies between the ranges ending at 0xD6 and beginning at
// 0xD8, so it is in neither and the answer is false.
template <std::size_t n>
bool isIn (const CodePoints (&table)[n], unsigned int codePoint)
{
    for (const auto& range : table)
        if (codePoint >= range.first && codePoint <= range.last)
            return true;

    return false;
}
} // namespace

bool TurtleCharacters::isSpace (unsigned char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

bool TurtleCharacters::isDigit (unsigned char byte)
{
    return byte >= '0' && byte <= '9';
}

bool TurtleCharacters::isAsciiLetter (unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool TurtleCharacters::isLetter (unsigned char byte)
{
    return isAsciiLetter (byte) || byte >= 0x80;
}

bool TurtleCharacters::isNameByte (unsigned char byte)
{
    return isLetter (byte) || isDigit (byte) || byte == '-' || byte == '_';
}

bool TurtleCharacters::isHexDigit (unsigned char byte)
{
    return isDigit (byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

bool TurtleCharacters::isNameEscape (unsigned char byte)
{
    // strchr() also finds the terminating zero, so without the first test a zero byte would count
    // as an escape.
    return byte != 0 && std::strchr ("_~.-!$&'()*+,;=/?#@%", byte) != nullptr;
}

// Only the word is folded, so the keyword must be lower-case already: "PREFIX" equals "prefix",
// but nothing with a letter in it equals "PREFIX" as the keyword.
bool TurtleCharacters::equalsIgnoringCase (const std::string& word, const char* keyword)
{
    // Equal lengths keep keyword[i] inside the keyword in the loop below.
    if (word.size() != std::strlen (keyword))
        return false;

    for (std::size_t i = 0; i < word.size(); ++i)
    {
        auto c = (unsigned char) word[i];

        if (c >= 'A' && c <= 'Z')
            c = (unsigned char) (c - 'A' + 'a');

        if (c != (unsigned char) keyword[i])
            return false;
    }

    return true;
}

bool TurtleCharacters::isStringEscape (unsigned char byte)
{
    return byte != 0 && std::strchr ("tbnrf\"'\\", byte) != nullptr;
}

bool TurtleCharacters::isRefusedInIri (unsigned char byte)
{
    // The first comparison covers the space and the control bytes below it, zero included. The
    // closing '>' is not refused, since it ends the IRI.
    return byte <= ' ' || (byte != 0 && std::strchr ("\"<{}|^`", byte) != nullptr);
}

bool TurtleCharacters::isNameStart (unsigned int codePoint)
{
    // The table begins at 0xC0, so an ASCII letter gets false here; isAsciiLetter() answers for
    // those.
    return isIn (nameStartCharacters, codePoint);
}

bool TurtleCharacters::isNameMiddle (unsigned int codePoint)
{
    return isNameStart (codePoint) || isIn (nameMiddleCharacters, codePoint);
}
