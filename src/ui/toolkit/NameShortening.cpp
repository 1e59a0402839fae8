#include "ui/toolkit/NameShortening.h"

#include <algorithm>

std::pair<juce::String, juce::String> NameShortening::splitQualifier (const juce::String& name)
{
    const auto text = name.trimEnd();

    if (! text.endsWithChar (')'))
        return {};

    // The bracket that opens the last group, nested brackets inside it matched.
    int depth = 0;

    for (int i = text.length(); --i >= 0;)
    {
        if (text[i] == ')')
        {
            ++depth;
        }
        else if (text[i] == '(' && --depth == 0)
        {
            const auto head = text.substring (0, i).trimEnd();

            if (head.isEmpty())
                return {};

            return { head, text.substring (i) };
        }
    }

    return {};
}

juce::String NameShortening::cutEnd (const juce::String& name, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (name) <= width)
        return name;

    // The longest start that fits beside the ellipsis, found by halving.
    int low = 0, high = name.length();

    while (low < high)
    {
        const int middle = (low + high + 1) / 2;

        if (font.getStringWidthFloat (name.substring (0, middle).trimEnd() + ellipsis) <= width)
            low = middle;
        else
            high = middle - 1;
    }

    if (low == 0)
        return font.getStringWidthFloat (ellipsis) <= width ? juce::String (ellipsis) : juce::String();

    return name.substring (0, low).trimEnd() + ellipsis;
}

juce::String NameShortening::cutQualifier (const juce::String& qualifier, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (qualifier) <= width)
        return qualifier;

    // Its bracket, the ellipsis and the longest end that fits, found by halving.
    const auto start = qualifier.substring (0, 1) + ellipsis;
    int low = 0, high = qualifier.length() - 1;

    while (low < high)
    {
        const int middle = (low + high + 1) / 2;

        if (font.getStringWidthFloat (start + qualifier.getLastCharacters (middle)) <= width)
            low = middle;
        else
            high = middle - 1;
    }

    return low > 1 ? start + qualifier.getLastCharacters (low) : cutEnd (qualifier, font, width);
}

juce::String NameShortening::shorten (const juce::String& name, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (name) <= width)
        return name;

    const auto [head, qualifier] = splitQualifier (name);

    if (qualifier.isEmpty())
        return cutEnd (name, font, width);

    // The head whole when a qualifier cut to its last few characters leaves it room; else the
    // qualifier whole while it leaves the head its share, else cut keeping its end.
    const float space = font.getStringWidthFloat (" ");
    const float besideHead = width - space - font.getStringWidthFloat (head);
    const auto leastQualifier = qualifier.substring (0, 1) + ellipsis + qualifier.getLastCharacters (leastQualifierEnd);
    const float forQualifier = besideHead >= font.getStringWidthFloat (leastQualifier)
                                   ? besideHead
                                   : std::max (width * qualifierShare, besideHead);
    const auto keptQualifier = cutQualifier (qualifier, font, std::min (width, forQualifier));
    const auto keptHead = cutEnd (head, font, width - space - font.getStringWidthFloat (keptQualifier));

    if (keptHead.isEmpty())
        return cutEnd (name, font, width);

    return keptHead + " " + keptQualifier;
}

juce::StringArray NameShortening::linesOf (juce::GlyphArrangement layout)
{
    juce::StringArray lines;
    float baseline = 0.0f;

    for (int i = 0; i < layout.getNumGlyphs(); ++i)
    {
        const auto& glyph = layout.getGlyph (i);

        if (lines.isEmpty() || glyph.getBaselineY() != baseline)
        {
            lines.add ({});
            baseline = glyph.getBaselineY();
        }

        lines.getReference (lines.size() - 1) += juce::String::charToString (glyph.getCharacter());
    }

    lines.trim();
    return lines;
}

bool NameShortening::isBrokenOrCut (juce::GlyphArrangement layout, const juce::String& name)
{
    // Joined at blanks, the lines give the name again unless a line was cut or a word broken.
    juce::StringArray words;
    words.addTokens (name, " ", {});
    words.removeEmptyStrings();
    return linesOf (std::move (layout)).joinIntoString (" ") != words.joinIntoString (" ");
}
