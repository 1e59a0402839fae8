#include "model/XmlParserWalk.h"

#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_set>

namespace
{
using Pointer = juce::CharPointer_UTF8;
using Ascii = juce::CharPointer_ASCII;

/** The characters of a tag or attribute name, as the parser knows them: its table for the
    first 160 code points (letters, digits, "_-:."), its rule for the rest. */
bool isIdentifierChar (juce::juce_wchar c) noexcept
{
    constexpr juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };
    constexpr int tableSize = (int) std::size (legalChars) * 32;

    if ((int) c < tableSize)
        return (legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0;

    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

Pointer findEndOfToken (Pointer p) noexcept
{
    while (isIdentifierChar (*p))
        ++p;

    return p;
}

/** The walk itself: every branch below is one of the parser's (XmlDocument's parseDocumentElement,
    skipNextWhiteSpace, readQuotedString, readEntity, readNextElement, readChildElements). */
class Walker
{
public:
    Walker (Pointer text, const XmlParserWalk::Limits& limitsToUse)
        : input (text),
          limits (limitsToUse)
    {
    }

    /** The parser's parseDocumentElement (header, document type, the document element). */
    void run()
    {
        if (input.isEmpty())
            return;

        skipWhitespace();

        if (juce::CharacterFunctions::compareUpTo (input, Ascii ("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find (input, Ascii ("?>"));

            if (headerEnd.isEmpty())
                return; // a malformed header: nothing is parsed

            input = headerEnd + 2;
            skipWhitespace();
        }

        if (juce::CharacterFunctions::compareUpTo (input, Ascii ("<!DOCTYPE"), 9) == 0)
        {
            declaresDocumentType = true;
            return;
        }

        readElement (true);
    }

    XmlParserWalk::Result getResult() const noexcept
    {
        XmlParserWalk::Result result;
        result.deepest = tooDeep ? limits.maxDepth + 1 : deepest;
        result.documentType = declaresDocumentType;
        result.pastTheEnd = pastTheEnd;
        result.tooManyAttributes = tooManyAttributes;
        result.tooMuchWork = attributeWork > limits.maxAttributeWork;
        result.endless = endless;
        result.repeatedAttribute = repeatedAttribute;
        return result;
    }

private:
    bool stopped() const noexcept
    {
        return tooDeep || pastTheEnd || attributeWork > limits.maxAttributeWork || tooManyAttributes || endless
               || repeatedAttribute;
    }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    /** Whitespace, comments and processing instructions. */
    void skipWhitespace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }

            if (*input != '<')
                return;

            if (input[1] == '!' && input[2] == '-' && input[3] == '-')
            {
                input += 4;
                const auto close = input.indexOf (Ascii ("-->"));

                if (close < 0)
                {
                    outOfData = true;
                    return;
                }

                input += close + 3;
                continue;
            }

            if (input[1] == '?')
            {
                input += 2;
                const auto close = input.indexOf (Ascii ("?>"));

                if (close < 0)
                {
                    outOfData = true;
                    return;
                }

                input += close + 2;
                continue;
            }

            return;
        }
    }

    /** An entity after its "&": what the parser puts in its place. Only a name the parser does
        not know matters here, since it comes back as the name itself, and a name that begins
        with '<' is then read as elements. */
    juce::String readEntity()
    {
        ++input;

        for (const auto* predefined : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) strlen (predefined);

            if (input.compareIgnoreCaseUpTo (Ascii (predefined), length) == 0)
            {
                input += length;
                return "&";
            }
        }

        if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;

                while (input[0] != ';')
                {
                    if (input[0] == 0)
                    {
                        // The parser steps over the character that ended the number, here the
                        // text's terminating zero, and reads on beyond the text.
                        pastTheEnd = true;
                        return {};
                    }

                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;

                    ++input;
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;

                for (;;)
                {
                    const auto c = input[0];

                    if (c == 0)
                        return {};

                    if (c == ';' || ++numChars > 12)
                        break;

                    ++input;
                }

                ++input;
            }

            return "&";
        }

        const auto nameStart = input;
        const auto semicolon = input.indexOf ((juce::juce_wchar) ';');

        if (semicolon < 0)
        {
            outOfData = true;
            return "&";
        }

        input += semicolon + 1;
        return juce::String (nameStart, (size_t) semicolon);
    }

    /** An attribute's quoted value. */
    void readQuotedString()
    {
        const auto quote = readNextChar();

        // The parser grows the value one piece at a time, each piece copying what came before:
        // its work is the value's length so far, for every entity and every run between them.
        juce::int64 valueBytes = 0;
        const auto append = [this, &valueBytes] (juce::int64 bytes) {
            attributeWork += valueBytes + bytes;
            valueBytes += bytes;
        };

        while (! outOfData && ! stopped())
        {
            const auto c = readNextChar();

            if (c == quote)
                break;

            --input;

            if (c == '&')
            {
                readEntity();
                append (1);
                continue;
            }

            const auto start = input;

            for (;;)
            {
                const auto character = *input;

                if (character == quote)
                {
                    append (input.getAddress() - start.getAddress());
                    ++input;
                    return;
                }

                if (character == '&')
                {
                    append (input.getAddress() - start.getAddress());
                    break;
                }

                if (character == 0)
                {
                    outOfData = true;
                    break;
                }

                ++input;
            }
        }
    }

    /** The parser's readNextElement: false where it gives no element. */
    bool readElement (bool alsoChildren)
    {
        if (stopped())
            return false;

        skipWhitespace();

        if (outOfData || *input != '<')
            return false;

        ++input;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            skipWhitespace();
            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return false;
        }

        if (depth + 1 > limits.maxDepth)
        {
            tooDeep = true;
            return false;
        }

        deepest = juce::jmax (deepest, depth + 1);
        input = endOfToken;
        int numAttributes = 0;
        std::unordered_set<std::string_view> names;

        for (;;)
        {
            skipWhitespace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }

            if (c == '>')
            {
                ++input;

                if (alsoChildren)
                    readChildren();

                break;
            }

            if (isIdentifierChar (c))
            {
                const auto nameStart = input;
                input = findEndOfToken (input);
                const std::string_view name (nameStart.getAddress(),
                                             (size_t) (input.getAddress() - nameStart.getAddress()));
                skipWhitespace();

                if (readNextChar() != '=')
                    return true; // an error: the element ends here

                skipWhitespace();
                const auto next = *input;

                if (next == '"' || next == '\'')
                {
                    if (++numAttributes > limits.maxAttributes)
                    {
                        tooManyAttributes = true;
                        return false;
                    }

                    // The element keeps both; a value tree made from it reads the first and
                    // writes the last back.
                    if (! names.insert (name).second)
                    {
                        repeatedAttribute = true;
                        return false;
                    }

                    readQuotedString();

                    if (stopped())
                        return false;

                    continue;
                }
            }

            break; // anything else ends the element without children
        }

        return true;
    }

    /** The parser's readChildElements. */
    void readChildren()
    {
        ++depth;

        while (! stopped())
        {
            const auto beforeWhitespace = input;
            skipWhitespace();

            if (outOfData)
                break;

            if (*input == '<')
            {
                const auto next = input[1];

                if (next == '/')
                {
                    const auto close = input.indexOf ((juce::juce_wchar) '>');

                    if (close >= 0)
                        input += close + 1;

                    break;
                }

                if (next == '!' && juce::CharacterFunctions::compareUpTo (input + 2, Ascii ("[CDATA["), 7) == 0)
                {
                    input += 9;
                    const auto close = input.indexOf (Ascii ("]]>"));

                    if (close < 0)
                    {
                        outOfData = true;
                        break;
                    }

                    input += close + 3;
                }
                else if (! readElement (true))
                {
                    break;
                }
            }
            else
            {
                input = beforeWhitespace;

                if (! readText())
                    break;

                // The parser skips a processing instruction only where it skips whitespace, and
                // reads character data from before it: when one is followed by character data it
                // comes back here, where it started, for ever.
                if (input == beforeWhitespace)
                {
                    endless = true;
                    break;
                }
            }
        }

        --depth;
    }

    /** Character data up to the next element; false where the parser stops reading children. */
    bool readText()
    {
        for (;;)
        {
            if (stopped())
                return false;

            const auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    const auto close = input.indexOf (Ascii ("-->"));

                    if (close < 0)
                    {
                        outOfData = true;
                        return false;
                    }

                    input += close + 3;
                    continue;
                }

                return true;
            }

            if (c == 0)
            {
                outOfData = true;
                return false;
            }

            if (c == '&')
            {
                const auto entity = readEntity();

                if (entity.startsWithChar ('<') && entity[1] != 0)
                {
                    // The parser reads the entity's text as elements, children of this element.
                    const auto resumeAt = input;
                    const bool resumeOutOfData = outOfData;
                    input = entity.getCharPointer();
                    outOfData = false;

                    while (readElement (true))
                    {
                    }

                    input = resumeAt;
                    outOfData = resumeOutOfData;
                }

                continue;
            }

            for (;; ++input)
            {
                auto next = *input;

                if (next == '\r')
                {
                    next = '\n';

                    if (input[1] == '\n')
                        continue;
                }

                if (next == '<' || next == '&')
                    break;

                if (next == 0)
                {
                    outOfData = true;
                    return false;
                }
            }
        }
    }

    Pointer input;
    const XmlParserWalk::Limits limits;
    int depth = 0, deepest = 0;
    juce::int64 attributeWork = 0;
    bool outOfData = false;
    bool tooDeep = false, pastTheEnd = false, declaresDocumentType = false, tooManyAttributes = false;
    bool endless = false, repeatedAttribute = false;
};
} // namespace

XmlParserWalk::Result XmlParserWalk::walk (juce::CharPointer_UTF8 text, const Limits& limits)
{
    Walker walker (text, limits);
    walker.run();
    return walker.getResult();
}
