#include "ui/toolkit/TextFit.h"

#include "ui/toolkit/NameShortening.h"

#include <algorithm>

namespace
{
/** The text split at the blank that leaves the shorter longest line, or nothing without a blank. */
std::pair<juce::String, juce::String> halves (const juce::String& text, const juce::Font& font)
{
    std::pair<juce::String, juce::String> best;
    float bestWidth = 0.0f;

    for (int i = text.indexOfChar (' '); i > 0; i = text.indexOfChar (i + 1, ' '))
    {
        const auto first = text.substring (0, i).trimEnd();
        const auto second = text.substring (i + 1).trimStart();

        if (first.isEmpty() || second.isEmpty())
            continue;

        const float width = std::max (font.getStringWidthFloat (first), font.getStringWidthFloat (second));

        if (best.first.isEmpty() || width < bestWidth)
        {
            best = { first, second };
            bestWidth = width;
        }
    }

    return best;
}
} // namespace

TextFit::TextFit (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
                  juce::Justification justification, int maxLines)
{
    const auto whole = text.trim();
    const float size = font.getHeight();

    if (whole.isEmpty() || size <= 0.0f || box.getWidth() <= 0.0f || box.getHeight() <= 0.0f)
        return;

    // A text laid out to fit may measure a hair wider at its size than its share of the box:
    // that much it may be squeezed; a cut text is not.
    constexpr float roundingSqueeze = 0.97f;
    const float smallest = size * smallestScale;
    const auto lay = [&] (float height, const juce::String& lines, int count, float squeeze) {
        fontHeight = height;
        numLines = count;
        glyphs.addFittedText (font.withHeight (height), lines, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                              justification, count, squeeze);
    };

    // One line: the size its width and the box's height allow, at most the font's own.
    const float width = font.getStringWidthFloat (whole);
    const float oneLine = std::min ({ size, size * box.getWidth() / width, box.getHeight() });

    if (oneLine >= smallest)
    {
        lay (oneLine, whole, 1, roundingSqueeze);
        return;
    }

    // Two lines broken at a blank, each line half the box's height at most.
    if (maxLines >= 2)
    {
        const auto [first, second] = halves (whole, font);

        if (first.isNotEmpty())
        {
            const float longest = std::max (font.getStringWidthFloat (first), font.getStringWidthFloat (second));
            const float twoLines = std::min ({ size, size * box.getWidth() / longest, box.getHeight() / 2.0f });

            if (twoLines >= smallest)
            {
                lay (twoLines, first + "\n" + second, 2, roundingSqueeze);
                return;
            }
        }
    }

    cut = true;

    // Cut at the smallest size, never where it tells the name from another (NameShortening): on
    // two lines, the head above its qualifier, where two are allowed and the box is high enough.
    if (const auto [head, qualifier] = NameShortening::splitQualifier (whole);
        maxLines >= 2 && qualifier.isNotEmpty() && box.getHeight() / 2.0f >= smallest)
    {
        const auto small = font.withHeight (smallest);
        lay (smallest,
             NameShortening::cutEnd (head, small, box.getWidth()) + "\n"
                 + NameShortening::cutQualifier (qualifier, small, box.getWidth()),
             2, 1.0f);
        return;
    }

    // Else on one line at the smallest size (or the box's height, when that is lower).
    const float height = std::min (smallest, box.getHeight());
    lay (height, NameShortening::shorten (whole, font.withHeight (height), box.getWidth()), 1, 1.0f);
}

juce::String TextFit::getLaidOutText() const
{
    return NameShortening::linesOf (glyphs).joinIntoString ("\n");
}

void TextFit::draw (juce::Graphics& g, const juce::AffineTransform& transform) const
{
    glyphs.draw (g, transform);
}
