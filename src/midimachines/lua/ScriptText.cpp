/*
 * Turns bytes into text along three separate paths. Loading picks a decoding by the byte-order
 * mark and then cuts at the first zero. Values for the script take well-formed text whole or fall
 * back to one character per byte. Display walks the bytes character by character, and there the
 * two tests for what is shown as bytes and what reads as an escape must agree, or two different
 * byte strings could look the same.
 */
#include "midimachines/lua/ScriptText.h"

#include "model/UserFile.h"
#include "model/Utf8Text.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>

namespace
{
const unsigned char utf8Mark[] = { 0xef, 0xbb, 0xbf };

bool startsWith (const unsigned char* bytes, std::size_t size, const unsigned char* mark, std::size_t markSize)
{
    return size >= markSize && std::memcmp (bytes, mark, markSize) == 0;
}

bool isUtf16Mark (const unsigned char* bytes, std::size_t size)
{
    return size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
}

/** Whether a well-formed character of `size` bytes is shown as its bytes (toDisplayString()). */
bool isShownAsBytes (const juce::uint8* character, int size, ScriptText::LineBreaks breaks) noexcept
{
    const auto lead = character[0];

    if (size == 1)
        return (lead < 0x20 && lead != '\t' && ! (lead == '\n' && breaks == ScriptText::LineBreaks::kept))
               || lead == 0x7f;

    // These characters all have the lead byte 0xc2: 0xc2 0x85 is U+0085, while 0xc2 0xa0 and up
    // are shown as they are.
    if (size == 2)
        return lead == 0xc2 && character[1] <= 0x9f; // U+0080 to U+009F

    if (size == 3 && lead == 0xe2)
    {
        const auto second = character[1], third = character[2];
        return (second == 0x80 && (third == 0x8e || third == 0x8f))   // U+200E, U+200F
               || (second == 0x80 && third >= 0xa8 && third <= 0xae)  // U+2028 to U+202E
               || (second == 0x81 && third >= 0xa6 && third <= 0xa9); // U+2066 to U+2069
    }

    return false;
}

void appendByte (std::string& shown, juce::uint8 byte)
{
    constexpr const char* digits = "0123456789abcdef";
    shown += "\\x";
    shown += digits[byte >> 4];
    shown += digits[byte & 0xf];
}

bool isHexDigit (juce::uint8 c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/** Whether what is shown from `next` on begins as a shown byte or a doubled backslash would: a
    backslash before it must then be doubled. */
bool readsAsEscape (const juce::uint8* next, const juce::uint8* end, ScriptText::LineBreaks breaks) noexcept
{
    if (next == end)
        return false;

    // The following backslash is judged in its turn by what comes after it, so two backslashes at
    // the end of a text are shown as three.
    if (*next == '\\')
        return true;

    const int size = Utf8Text::wellFormedLength (next, end);

    if (size == 0 || isShownAsBytes (next, size, breaks))
        return true;

    // Capital digits count too, though appendByte() writes small ones. The length is tested before
    // the two digits are read.
    return *next == 'x' && end - next >= 3 && isHexDigit (next[1]) && isHexDigit (next[2]);
}
} // namespace

std::string ScriptText::fromBytes (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || size == 0)
        return {};

    std::string text;

    if (isUtf16Mark (bytes, size))
        text =
            juce::String::createStringFromData (data, (int) juce::jmin (size, (std::size_t) 0x7fffffff)).toStdString();
    else if (startsWith (bytes, size, utf8Mark, sizeof (utf8Mark)))
        text.assign (reinterpret_cast<const char*> (bytes) + sizeof (utf8Mark), size - sizeof (utf8Mark));
    else
        text.assign (reinterpret_cast<const char*> (bytes), size);

    // Cut only after decoding: in UTF-16 a plain letter has a zero byte of its own ("a" is 0x61
    // 0x00), which would end the text at once.
    if (const auto zero = text.find ('\0'); zero != std::string::npos)
        text.resize (zero);

    return text;
}

bool ScriptText::readFile (const juce::File& file, std::string& text, juce::String* problem)
{
    text.clear();
    juce::MemoryBlock data;
    juce::String why;

    if (! UserFile::read (file, maxFileBytes, data, why))
    {
        if (problem != nullptr)
            *problem = why;

        return false;
    }

    text = fromBytes (data.getData(), data.getSize());
    return true;
}

bool ScriptText::isPrecompiled (const std::string& text) noexcept
{
    return ! text.empty() && text[0] == LUA_SIGNATURE[0];
}

juce::String ScriptText::toValueString (const char* bytes, std::size_t length)
{
    if (bytes == nullptr || length == 0)
        return {};

    const int size = (int) juce::jmin (length, (std::size_t) 0x7fffffff);

    // A juce::String ends at its first zero character, so bytes with a zero among them take the
    // slower way below, which skips it and keeps the rest.
    if (std::memchr (bytes, 0, (std::size_t) size) == nullptr && Utf8Text::isWellFormed (bytes, (std::size_t) size))
        return juce::String::fromUTF8 (bytes, size);

    juce::String text;
    // A byte from 0x80 up becomes a character of two bytes in UTF-8, so twice the size is enough.
    text.preallocateBytes ((size_t) size * 2);

    // The cast to unsigned char keeps 0xe9 as U+00E9; a signed char would widen to a negative
    // number.
    for (int i = 0; i < size; ++i)
        if (bytes[i] != 0)
            text += (juce::juce_wchar) (unsigned char) bytes[i];

    return text;
}

juce::String ScriptText::toDisplayString (const char* bytes, std::size_t length, LineBreaks breaks)
{
    if (bytes == nullptr || length == 0)
        return {};

    const auto* text = reinterpret_cast<const juce::uint8*> (bytes);
    const auto* end = text + length;
    std::string shown;
    shown.reserve (length);

    while (text < end)
    {
        const int size = Utf8Text::wellFormedLength (text, end);

        if (size == 0 || isShownAsBytes (text, size, breaks))
        {
            // A malformed sequence gives size 0: one byte is shown and decoding starts again at
            // the next, so the loop always moves on and a good character after a bad byte
            // survives.
            for (int i = 0; i < std::max (size, 1); ++i)
                appendByte (shown, text[i]);

            text += std::max (size, 1);
            continue;
        }

        // The four characters \x41 are shown as \\x41, but \n written as two characters stays as
        // it is.
        if (*text == '\\' && readsAsEscape (text + 1, end, breaks))
            shown += '\\';

        shown.append (reinterpret_cast<const char*> (text), (std::size_t) size);
        text += size;
    }

    // By now malformed bytes are written out in ASCII, four characters for each byte, so the text
    // can be longer than its source.
    return juce::String::fromUTF8 (shown.data(), (int) std::min (shown.size(), (std::size_t) 0x7fffffff));
}
