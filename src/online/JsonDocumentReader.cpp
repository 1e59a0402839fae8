/*
 * Parses one JSON document into juce::var values by recursive descent. read() makes a
 * DocumentParser for the call, and its next pointer is the position that the steps share and move
 * forward. readValue() picks a reader by the next byte, and readObject() and readArray() call back
 * into it one level deeper. A step that fails returns false and leaves next where it stopped, so
 * describeStop() can work out the message and offset from it, unless a step has already stored a
 * better reason in why.
 */
#include "online/JsonDocumentReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
constexpr uint32_t replacementCharacter = 0xfffd;
constexpr uint32_t maxCodePoint = 0x10ffff;

// Writes one to four bytes: the lead byte shows the length, each following byte carries six bits.
// U+20AC becomes 0xe2 0x82 0xac. It expects a code point up to 0x10ffff that is no surrogate,
// which readUnicodeEscape() sees to.
void appendUtf8 (std::string& out, uint32_t c)
{
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

bool isJsonSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isJsonDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// One pass over the bytes; every method returns false at the first byte that breaks the grammar.
class DocumentParser
{
public:
    // Keeps pointers into the caller's bytes and copies nothing, so the bytes must outlive the
    // parser.
    DocumentParser (const char* data, size_t size) noexcept
        : begin (data),
          next (data),
          end (data + size)
    {
    }

    juce::var readDocument (juce::String& problem)
    {
        skipSpace();
        juce::var result;

        // Text made of white space alone ends up here too, as does a size of 0.
        if (next == end)
        {
            problem = "it is empty";
            return {};
        }

        // Has to be tested here, because readValue() would accept a string, number or word at the
        // top level.
        if (*next != '{' && *next != '[')
        {
            problem = "it is not a JSON object or array";
            return {};
        }

        // result may be partly filled when this fails; returning an empty var keeps a half-read
        // document from the caller.
        if (! readValue (result, 1))
        {
            problem = why.isNotEmpty() ? why : describeStop();
            return {};
        }

        skipSpace();

        if (next != end)
        {
            problem = "it goes on after its end at offset " + juce::String ((juce::int64) (next - begin));
            return {};
        }

        return result;
    }

private:
    const char* const begin;
    const char* next;
    const char* const end;
    juce::String why; // what stopped the reading, where a step knows better than describeStop()

    // The first reason is kept, as the innermost step knows best what went wrong. Returning false
    // lets a caller write "return fail (...)".
    bool fail (const juce::String& reason)
    {
        if (why.isEmpty())
            why = reason;

        return false;
    }

    juce::String offset() const { return "offset " + juce::String ((juce::int64) (next - begin)); }

    // Why the reading stopped where it did.
    juce::String describeStop() const
    {
        // The end is tested first because there is no byte to read at end.
        if (next == end)
            return "it ends too early";

        if (*next == '\0')
            return "it holds a NUL byte at " + offset();

        return "it is not JSON at " + offset();
    }

    void skipSpace() noexcept
    {
        while (next != end && isJsonSpace (*next))
            ++next;
    }

    // White space is skipped even if the character does not match. next then stands on the byte
    // that was found instead, which is the offset reported.
    bool match (char c) noexcept
    {
        skipSpace();

        if (next == end || *next != c)
            return false;

        ++next;
        return true;
    }

    // next moves with each matching byte, so "[trux]" is reported at offset 4, the "x". What
    // follows the word is left to the caller: in "[truex]" readArray() finds neither a comma nor a
    // bracket and fails.
    bool matchWord (const char* word) noexcept
    {
        for (; *word != '\0'; ++word, ++next)
            if (next == end || *next != *word)
                return false;

        return true;
    }

    // depth is the level that an array or object starting here would have. The limit bounds the
    // recursion and with it the use of the stack: level 32 is read, level 33 fails, and a scalar
    // inside level 32 is still fine.
    bool readValue (juce::var& value, int depth)
    {
        skipSpace();

        if (next == end)
            return false;

        switch (*next)
        {
            case '{':
            case '[':
                if (depth > JsonDocumentReader::maxDepth)
                    return fail ("it nests deeper than " + juce::String (JsonDocumentReader::maxDepth) + " levels");

                return *next == '{' ? readObject (value, depth) : readArray (value, depth);
            case '"':
            {
                juce::String text;

                if (! readString (text))
                    return false;

                value = text;
                return true;
            }
            // The value is set before the word is checked; if the word is wrong, the false return
            // makes readDocument() discard it.
            case 't':
                value = true;
                return matchWord ("true");
            case 'f':
                value = false;
                return matchWord ("false");
            case 'n':
                value = juce::var();
                return matchWord ("null");
            default:
                // Any other byte comes here, including one that cannot start a value. readNumber()
                // refuses it without moving next.
                return readNumber (value);
        }
    }

    bool readObject (juce::var& value, int depth)
    {
        ++next; // '{'
        // A juce::DynamicObject is reference counted. The var takes hold of it at once, so each
        // early return below releases it.
        auto* object = new juce::DynamicObject();
        value = juce::var (object);

        if (match ('}'))
            return true;

        do
        {
            skipSpace();
            juce::String key;
            juce::var member;

            // The order matters: readString() skips a byte without looking at it, so the opening
            // quote must have been seen first. This test also refuses a trailing comma, as "}" is
            // not a quote.
            if (next == end || *next != '"' || ! readString (key) || ! match (':') || ! readValue (member, depth + 1))
                return false;

            // The member has been read in full by now, so an error inside it fails the document
            // even if its key is left out.
            if (key.isNotEmpty())
                object->setProperty (juce::Identifier (key), member);
        } while (match (','));

        return match ('}');
    }

    bool readArray (juce::var& value, int depth)
    {
        ++next; // '['
        juce::Array<juce::var> items;

        if (! match (']'))
        {
            do
            {
                juce::var item;

                // In "[1,]" the bracket after the comma is taken for a value and refused, which
                // rules out trailing commas.
                if (! readValue (item, depth + 1))
                    return false;

                items.add (item);
            } while (match (','));

            if (! match (']'))
                return false;
        }

        value = std::move (items);
        return true;
    }

    // Reads exactly four hexadecimal digits, most significant first: "20ac" gives 0x20ac. On
    // failure next stays on the byte that is no digit, or at the end.
    bool readHexQuad (uint32_t& unit) noexcept
    {
        unit = 0;

        for (int i = 0; i < 4; ++i, ++next)
        {
            if (next == end)
                return false;

            // The cast through unsigned char keeps a byte of 0x80 or more from turning into a
            // negative number first.
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *next);

            if (digit < 0)
                return false;

            unit = (unit << 4) | (uint32_t) digit;
        }

        return true;
    }

    // A "\u" escape (the backslash and the u read), with its low surrogate when it has one.
    bool readUnicodeEscape (uint32_t& codePoint) noexcept
    {
        if (! readHexQuad (codePoint))
            return false;

        if (codePoint < 0xd800 || codePoint > 0xdfff)
            return true;

        // A low surrogate without a high one before it, or a high one not followed by another
        // escape, is replaced. Six bytes are needed for a backslash, a "u" and four digits; the
        // length test guards the two reads after it.
        if (codePoint >= 0xdc00 || end - next < 6 || next[0] != '\\' || next[1] != 'u')
        {
            codePoint = replacementCharacter; // a lone surrogate
            return true;
        }

        const auto high = codePoint;
        const auto* const afterHigh = next;
        next += 2;
        uint32_t low = 0;

        if (! readHexQuad (low))
            return false;

        if (low < 0xdc00 || low > 0xdfff)
        {
            next = afterHigh; // the next escape is read on its own
            codePoint = replacementCharacter;
            return true;
        }

        codePoint = 0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00);
        return true;
    }

    // One UTF-8 sequence that starts with a byte of 0x80 or more: well-formed, shortest form, no
    // surrogate, at most U+10FFFF.
    bool copyUtf8Sequence (std::string& out) noexcept
    {
        // next stays on this byte until the whole sequence has been checked, so an error is
        // reported at the start of the sequence.
        const auto lead = (unsigned char) *next;
        int extra = 0;
        uint32_t codePoint = 0;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            extra = 1;
            codePoint = lead & 0x1fu;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            codePoint = lead & 0x0fu;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            codePoint = lead & 0x07u;
        }
        else
        {
            // Leads 0x80 to 0xbf are continuation bytes, 0xc0 and 0xc1 could only start overlong
            // forms, and 0xf5 and above lie beyond U+10FFFF.
            return false;
        }

        // extra + 1 bytes must be left, which keeps the loop below inside the document.
        if (end - next <= extra)
            return false;

        for (int i = 1; i <= extra; ++i)
        {
            const auto byte = (unsigned char) next[i];

            if ((byte & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (byte & 0x3fu);
        }

        // Indexed by the number of continuation bytes: the least code point that needs that many.
        // The bytes 0xe0 0x80 0xaf decode to 0x2f, below 0x800, and are refused as overlong.
        static constexpr uint32_t shortest[] = { 0, 0x80, 0x800, 0x10000 };

        if (codePoint < shortest[extra] || codePoint > maxCodePoint || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        out.append (next, (size_t) extra + 1);
        next += extra + 1;
        return true;
    }

    // Expects next on the opening quote. Plain characters, checked sequences and decoded escapes
    // are gathered as UTF-8 and converted once at the closing quote.
    bool readString (juce::String& text)
    {
        ++next; // the opening quote
        std::string bytes;

        for (;;)
        {
            if (next == end)
                return false;

            const auto c = *next;

            if (c == '"')
            {
                ++next;
                break;
            }

            // Control characters, line breaks among them, must be written as escapes. next is left
            // on the byte, so describeStop() can name a NUL.
            if ((unsigned char) c < 0x20)
                return false;

            if ((unsigned char) c >= 0x80)
            {
                if (! copyUtf8Sequence (bytes))
                    return next == end ? false : fail ("it is not UTF-8 at " + offset());

                continue;
            }

            ++next;

            if (c != '\\')
            {
                bytes += c;
                continue;
            }

            if (next == end)
                return false;

            const auto escape = *next++;

            switch (escape)
            {
                case '"':
                case '\\':
                case '/':
                    bytes += escape;
                    break;
                case 'b':
                    bytes += '\b';
                    break;
                case 'f':
                    bytes += '\f';
                    break;
                case 'n':
                    bytes += '\n';
                    break;
                case 'r':
                    bytes += '\r';
                    break;
                case 't':
                    bytes += '\t';
                    break;
                case 'u':
                {
                    uint32_t codePoint = 0;

                    if (! readUnicodeEscape (codePoint))
                        return false;

                    if (codePoint != 0)
                        appendUtf8 (bytes, codePoint);
                    break;
                }
                default:
                    return false;
            }
        }

        // Whatever was gathered is well-formed UTF-8, as fromUTF8() requires: ASCII, sequences
        // that passed copyUtf8Sequence(), or the output of appendUtf8().
        text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        return true;
    }

    // Walks the number by JSON's grammar first and converts the range from start to next
    // afterwards, so the conversions can rely on its form. The end is tested before each byte is
    // read, so a lone "-" at the end simply fails.
    bool readNumber (juce::var& value)
    {
        const auto* const start = next;
        auto integral = true;

        if (next != end && *next == '-')
            ++next;

        if (next == end || ! isJsonDigit (*next))
            return false;

        // A leading zero stands alone: for "01" the 0 is read and the 1 is left for the caller,
        // which refuses it.
        if (*next == '0')
            ++next;
        else
            while (next != end && isJsonDigit (*next))
                ++next;

        if (next != end && *next == '.')
        {
            integral = false;
            ++next;

            if (next == end || ! isJsonDigit (*next))
                return false;

            while (next != end && isJsonDigit (*next))
                ++next;
        }

        if (next != end && (*next == 'e' || *next == 'E'))
        {
            integral = false;
            ++next;

            if (next != end && (*next == '+' || *next == '-'))
                ++next;

            if (next == end || ! isJsonDigit (*next))
                return false;

            while (next != end && isJsonDigit (*next))
                ++next;
        }

        // The range is checked on the text beforehand, so the sum below cannot overflow. An
        // integer too large for 64 bits, such as 9223372036854775808, becomes a double.
        if (integral && fitsInt64 (start, next))
        {
            const auto negative = *start == '-';
            uint64_t magnitude = 0;

            for (auto* digit = start + (negative ? 1 : 0); digit != next; ++digit)
                magnitude = magnitude * 10 + (uint64_t) (*digit - '0');

            // Negated as an unsigned number, because the magnitude of -9223372036854775808 does
            // not fit a signed 64-bit integer.
            const auto number = negative ? (int64_t) (0 - magnitude) : (int64_t) magnitude;
            // 2147483647 is stored as an int, 2147483648 as an int64.
            value = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()
                        ? juce::var ((int) number)
                        : juce::var ((juce::int64) number);
        }
        else
        {
            value = readDouble (start, next);
        }

        return true;
    }

    // A number in JSON's grammar as a double, independent of the locale (JUCE's reader overflows an
    // int on a long exponent). Beyond the double range: infinity, or zero for a tiny number.
    static double readDouble (const char* start, const char* stop) noexcept
    {
        double number = 0;
        const auto [end, error] = std::from_chars (start, stop, number);

        // std::from_chars leaves number unchanged when the result is out of range, so the value is
        // made here, with its sign: -1e400 gives minus infinity and -1e-400 gives minus zero.
        if (error == std::errc::result_out_of_range)
        {
            const auto negative = *start == '-';
            const auto* const exponent = std::find_if (start, stop, [] (char c) { return c == 'e' || c == 'E'; });
            const auto tiny = exponent != stop && exponent + 1 != stop && exponent[1] == '-';
            number = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            return negative ? -number : number;
        }

        return error == std::errc() && end == stop ? number : 0.0;
    }

    // Whether the digits between start and stop (an optional '-', then digits) make a number
    // that a signed 64-bit integer holds.
    static bool fitsInt64 (const char* start, const char* stop) noexcept
    {
        const auto negative = *start == '-';
        const auto digits = std::string (start + (negative ? 1 : 0), stop);
        // The negative range reaches one further than the positive one.
        const std::string limit = negative ? "9223372036854775808" : "9223372036854775807";

        // Fewer digits mean a smaller number. With equally many, comparing the text gives the same
        // order as comparing the numbers; readNumber() lets no leading zeros through that could
        // upset this.
        return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
    }
};
} // namespace

juce::var JsonDocumentReader::read (const char* data, size_t size)
{
    juce::String problem;
    return read (data, size, problem);
}

juce::var JsonDocumentReader::read (const char* data, size_t size, juce::String& problem)
{
    // Cleared first, so a string used for an earlier call does not keep its old reason after a
    // success.
    problem.clear();

    if (data == nullptr)
    {
        problem = "it is empty";
        return {};
    }

    return DocumentParser (data, size).readDocument (problem);
}
