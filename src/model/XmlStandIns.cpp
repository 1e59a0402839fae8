#include "model/XmlStandIns.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// The characters JUCE's writer escapes as references XML does not allow, in the order of their
// stand-ins.
constexpr juce::juce_wchar escapedCharacters[] = { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0b,   0x0c,
                                                   0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,   0x17,
                                                   0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0xfffe, 0xffff };

constexpr auto numEscaped = (juce::juce_wchar) std::size (escapedCharacters);
constexpr juce::juce_wchar firstStandIn = 0xfdd0;
constexpr juce::juce_wchar lastStandIn = 0xfdef; // the noncharacters that may stand in

int indexOfEscaped (juce::int64 code)
{
    const auto* end = std::end (escapedCharacters);
    const auto* found = std::find (std::begin (escapedCharacters), end, (juce::juce_wchar) code);
    return code > 0 && found != end ? (int) (found - std::begin (escapedCharacters)) : -1;
}

/** Past the end of the first terminator at or after from; the text's end when there is none. */
std::size_t skipPast (std::string_view text, std::size_t from, std::string_view terminator)
{
    const auto found = text.find (terminator, from);
    return found == std::string_view::npos ? text.size() : found + terminator.size();
}
} // namespace

namespace XmlStandIns
{
bool startsWith (std::string_view text, std::size_t at, std::string_view prefix)
{
    return at <= text.size() && text.substr (at, prefix.size()) == prefix;
}

std::optional<std::pair<juce::int64, std::size_t>> readCharacterReference (std::string_view text, std::size_t at)
{
    auto i = at + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    i += hex ? 1 : 0;

    juce::int64 code = 0;
    int digits = 0;

    for (; i < text.size() && text[i] != ';'; ++i)
    {
        const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) text[i]);

        if (value < 0 || (! hex && value > 9) || ++digits > 10)
            return std::nullopt;

        code = code * (hex ? 16 : 10) + value;
    }

    if (digits == 0 || i >= text.size())
        return std::nullopt;

    return std::make_pair (code, i);
}

std::optional<std::string> replace (std::string_view text)
{
    if (text.find ("&#") == std::string_view::npos)
        return std::nullopt;

    std::string result;
    std::size_t copied = 0;

    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = (juce::uint8) text[i];

        if (c == '<')
        {
            if (startsWith (text, i, "<!--"))
                i = skipPast (text, i + 4, "-->");
            else if (startsWith (text, i, "<![CDATA["))
                i = skipPast (text, i + 9, "]]>");
            else if (startsWith (text, i, "<?"))
                i = skipPast (text, i + 2, "?>");
            else
                ++i;

            continue;
        }

        if (c == '&' && startsWith (text, i, "&#"))
        {
            if (const auto reference = readCharacterReference (text, i))
            {
                const auto [code, semicolon] = *reference;

                if (code >= firstStandIn && code <= lastStandIn)
                    return std::nullopt;

                if (const auto index = indexOfEscaped (code); index >= 0)
                {
                    result.append (text.data() + copied, i - copied);
                    result +=
                        "&#x"
                        + juce::String::toHexString ((int) (firstStandIn + (juce::juce_wchar) index)).toStdString()
                        + ";";
                    copied = semicolon + 1;
                }

                i = semicolon + 1;
                continue;
            }
        }

        // U+FDD0 to U+FDEF as bytes: EF B7 90 to EF B7 AF.
        if (c == 0xef && i + 2 < text.size() && (juce::uint8) text[i + 1] == 0xb7 && (juce::uint8) text[i + 2] >= 0x90
            && (juce::uint8) text[i + 2] <= 0xaf)
            return std::nullopt;

        ++i;
    }

    if (copied == 0)
        return std::nullopt;

    result.append (text.data() + copied, text.size() - copied);
    return result;
}

void restore (std::string& text)
{
    std::size_t out = 0;

    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = (juce::uint8) text[i];

        if (c == 0xef && i + 2 < text.size() && (juce::uint8) text[i + 1] == 0xb7)
        {
            const auto index = (juce::juce_wchar) ((juce::uint8) text[i + 2] - 0x90);

            if (index < numEscaped)
            {
                char bytes[4];
                const auto length = juce::CharPointer_UTF8::getBytesRequiredFor (escapedCharacters[index]);
                juce::CharPointer_UTF8 (bytes).write (escapedCharacters[index]);
                std::memcpy (text.data() + out, bytes, length);
                out += length;
                i += 3;
                continue;
            }
        }

        text[out++] = text[i++];
    }

    text.resize (out);
}
} // namespace XmlStandIns
