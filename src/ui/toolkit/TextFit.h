#pragma once

// A title or a label's text fitted into its box, the rule every name of the window follows: whole at
// its font's size when it fits; else whole at a smaller size of the same font, down to
// smallestScale of it, on one line, or, where two lines are allowed and the box is high enough,
// broken at the blank that best halves it; else at the smallest size, cut with an ellipsis where it
// does not tell the name from another (NameShortening: before its qualifier in brackets, which
// shows on a line of its own where two lines are allowed), and told as cut, so that its owner shows
// the whole text in a tooltip. Never squeezed sideways. Laid out once for a text, font, box and justification; drawing draws what was laid out.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class TextFit
{
public:
    /** The smallest size a text takes before it is cut, as a share of its font's size. */
    static constexpr float smallestScale = 0.5f;

    /** Nothing laid out: draws nothing, is not cut. */
    TextFit() = default;

    TextFit (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
             juce::Justification justification, int maxLines);

    /** True when the text did not fit whole even at the smallest size. */
    bool isCut() const noexcept { return cut; }

    /** The size the text is drawn at. */
    float getFontHeight() const noexcept { return fontHeight; }
    int getNumLines() const noexcept { return numLines; }

    /** The characters laid out, a line break between lines (a cut text's ellipsis with them). */
    juce::String getLaidOutText() const;

    /** Where the laid-out glyphs other than blanks lie (empty for none). */
    juce::Rectangle<float> getBounds() const { return glyphs.getBoundingBox (0, -1, false); }

    void draw (juce::Graphics& g, const juce::AffineTransform& transform = {}) const;

private:
    juce::GlyphArrangement glyphs;
    float fontHeight = 0.0f;
    int numLines = 0;
    bool cut = false;
};
