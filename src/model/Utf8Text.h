#pragma once

// Whether bytes are well-formed UTF-8, strictly: JUCE's own check lets through overlong forms
// (0xc0 0x80 is read as a zero character, which ends a juce::String early and changes the text
// when it is written back) and sequences its text functions then step over wrongly. Every reader
// of outside text asks here before it takes bytes as UTF-8.
//
// Any thread; allocates nothing.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace Utf8Text
{
/** The length of the well-formed UTF-8 sequence at text (1 to 4 bytes), or 0 for a malformed one:
    a stray continuation byte, a lead byte no sequence has, too few continuation bytes before end,
    an overlong form, a UTF-16 surrogate (U+D800 to U+DFFF) or a code point beyond U+10FFFF. A
    zero byte is a sequence of its own. */
int wellFormedLength (const juce::uint8* text, const juce::uint8* end) noexcept;

/** True when the size bytes are all well-formed sequences (zero bytes included). */
bool isWellFormed (const char* bytes, std::size_t size) noexcept;

/** Bytes up to a zero byte as text that shows each of them: printable ASCII as it is (a backslash
    doubled), every other byte as a backslash, "x" and two hexadecimal digits ("\xff\xfe"). For
    names that are not UTF-8, or not to be shown as they are. */
juce::String describeBytes (const char* bytes);

/** UTF-8 bytes as text, up to a zero byte, with each malformed sequence (which JUCE's text
    functions step over wrongly, past the end of the text) read as U+FFFD. */
juce::String decode (const void* data, std::size_t size);
} // namespace Utf8Text
