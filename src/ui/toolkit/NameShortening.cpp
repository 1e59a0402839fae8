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

namespace
{
/** The longest of the first count texts that fits beside the ellipsis, found by halving (each
    text is at least as wide as the one before); -1 when none does. */
template <typename TextAt>
int longestFitting (int count, TextAt textAt, const juce::Font& font, float width)
{
    int low = -1, high = count - 1;

    while (low < high)
    {
        const int middle = (low + high + 1) / 2;

        if (font.getStringWidthFloat (textAt (middle)) <= width)
            low = middle;
        else
            high = middle - 1;
    }

    return low;
}

/** The name's starts that end at a word's end, shortest first, each without the blanks and the
    punctuation between it and the next word ("Allpass delay line," gives "Allpass delay line"). */
juce::StringArray wordStarts (const juce::String& name)
{
    juce::StringArray starts;

    for (int i = 1; i < name.length(); ++i)
    {
        if (name[i] != ' ' || name[i - 1] == ' ')
            continue;

        const auto start = name.substring (0, i).trimCharactersAtEnd (NameShortening::wordEndPunctuation).trimEnd();

        if (start.isNotEmpty() && (starts.isEmpty() || starts[starts.size() - 1] != start))
            starts.add (start);
    }

    return starts;
}

/** A start cut inside its first word, where not even that word fits: the longest that does. */
juce::String cutInsideWord (const juce::String& name, const juce::Font& font, float width)
{
    const int kept = longestFitting (
        name.length(), [&name] (int i) { return name.substring (0, i + 1).trimEnd() + NameShortening::ellipsis; }, font,
        width);

    if (kept < 0)
        return font.getStringWidthFloat (NameShortening::ellipsis) <= width ? juce::String (NameShortening::ellipsis)
                                                                            : juce::String();

    return name.substring (0, kept + 1).trimEnd() + NameShortening::ellipsis;
}
} // namespace

juce::String NameShortening::cutAtWord (const juce::String& name, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (name) <= width)
        return name;

    // At the end of a word: the most whole words that fit beside the ellipsis.
    const auto starts = wordStarts (name);
    const int kept = longestFitting (
        starts.size(), [&starts] (int i) { return starts[i] + ellipsis; }, font, width);

    if (kept >= 0)
        return starts[kept] + ellipsis;

    return font.getStringWidthFloat (ellipsis) <= width ? juce::String (ellipsis) : juce::String();
}

juce::String NameShortening::cutEnd (const juce::String& name, const juce::Font& font, float width)
{
    const auto cut = cutAtWord (name, font, width);
    return cut == ellipsis ? cutInsideWord (name, font, width) : cut;
}

juce::String NameShortening::shortestTail (const juce::String& qualifier)
{
    // The last separator of a path inside the brackets, itself kept: "(.../OverdrivW)".
    const auto inside = qualifier.dropLastCharacters (1);
    int last = -1;

    for (auto separator : juce::String (pathSeparators))
        last = std::max (last, inside.lastIndexOfChar (separator));

    if (last <= 1)
        return qualifier;

    return qualifier.substring (0, 1) + ellipsis + qualifier.substring (last);
}

juce::String NameShortening::cutQualifier (const juce::String& qualifier, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (qualifier) <= width)
        return qualifier;

    // Its last path step, where identifiers of one name differ.
    if (const auto tail = shortestTail (qualifier); tail != qualifier && font.getStringWidthFloat (tail) <= width)
        return tail;

    // Too narrow for that: its bracket, the ellipsis and the longest end that fits.
    const auto start = qualifier.substring (0, 1) + ellipsis;
    const int kept = longestFitting (
        qualifier.length() - 1, [&] (int i) { return start + qualifier.getLastCharacters (i + 1); }, font, width);

    return kept >= 1 ? start + qualifier.getLastCharacters (kept + 1) : cutEnd (qualifier, font, width);
}

juce::String NameShortening::shorten (const juce::String& name, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (name) <= width)
        return name;

    const auto [head, qualifier] = splitQualifier (name);

    if (qualifier.isEmpty())
        return cutEnd (name, font, width);

    // The head whole when the qualifier cut to its last path step leaves it room; else the
    // qualifier whole while it leaves the head its share, else cut to its last path step, which
    // tells the name from its namesakes and so goes before the head's words.
    const float space = font.getStringWidthFloat (" ");
    const float besideHead = width - space - font.getStringWidthFloat (head);
    const float tail = font.getStringWidthFloat (shortestTail (qualifier));
    float forQualifier = besideHead >= tail ? besideHead : std::max (width * qualifierShare, besideHead);

    if (tail <= width - space - font.getStringWidthFloat (ellipsis))
        forQualifier = std::max (forQualifier, tail);
    const auto keptQualifier = cutQualifier (qualifier, font, std::min (width, forQualifier));
    // The head never inside a word: the ellipsis alone stands for it when not even its first word
    // fits beside the qualifier.
    const auto keptHead = cutAtWord (head, font, width - space - font.getStringWidthFloat (keptQualifier));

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
