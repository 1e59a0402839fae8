/*
 * Turns a page's title and text into a wrapped layout, paints it on a rounded ground and opens the
 * link found in it. A derived class calls layOut first: this has makeText style the words and pick
 * out the link, then keeps both layout and link in the panel. paint and mouseUp work from that
 * stored state, so they show and open nothing until layOut has run, and a new width needs a new
 * layOut.
 */
#include "ui/toolkit/HelpPanel.h"

#include "ui/toolkit/MakerWebsite.h"

namespace
{
const juce::String lineBreak { "\r\n" };

/** Where the link that starts at start ends: at the first blank, comma, semicolon or line feed, or
    at the end of the text. */
int findEndOfLink (const juce::String& text, int start)
{
    // In "Guide H/daw, more", with H for the host at index 6, the scan stops at the comma at 11,
    // and substring (6, 11) gives "H/daw". A full stop or a carriage return does not end a link.
    for (int i = start; i < text.length(); ++i)
        if (juce::String (" ,;\n").containsChar (text[i]))
            return i;

    // An address that closes the text runs to its end; the result is an exclusive end, so the
    // remainder after it is empty.
    return text.length();
}
} // namespace

HelpPanel::HelpPanel (UiStyle& styleToUse, juce::Colour groundColour, int marginToUse)
    : CorvComponent (styleToUse),
      ground (groundColour),
      margin (marginToUse)
{
    setPaintsBackground (false);
    // A click on the panel opens a link without giving the panel itself the keyboard focus.
    setWantsKeyboardFocus (false);
}

HelpPanel::~HelpPanel() = default;

juce::AttributedString HelpPanel::makeText (UiStyle& style, const juce::String& title, const juce::String& text,
                                            bool alwaysWithTitle, juce::String& linkOut)
{
    const auto textFont = style.optima;
    const juce::Font titleFont (titleHeightFactor * textFont.getHeight());

    juce::AttributedString result;
    result.setJustification (juce::Justification::topLeft);
    result.setWordWrap (juce::AttributedString::byWord);

    if (alwaysWithTitle || title.isNotEmpty())
    {
        result.append (title + lineBreak, titleFont, juce::Colour (titleColour));
        // The second break uses the text font, so the empty line under the title has the height of
        // a text line, not of a title line.
        result.append (lineBreak, textFont, juce::Colour (titleColour));
    }

    // Cleared before the early return below: layOut passes the panel's own link here, and a page
    // without one must not keep the address of the page shown before.
    linkOut = {};
    const int start = text.indexOf (makerWebHost);

    // indexOf gives -1 when the host is missing and 0 when the text begins with it; both take the
    // plain path.
    if (start < 1)
    {
        result.append (text, textFont, juce::Colour (textColour));
        return result;
    }

    const int end = findEndOfLink (text, start);
    linkOut = text.substring (start, end);
    // The three pieces must be appended in this order, as each goes on the end; together they
    // repeat the text without losing a character.
    result.append (text.substring (0, start), textFont, juce::Colour (textColour));
    result.append (linkOut, textFont, juce::Colour (linkColour));
    result.append (text.substring (end) + lineBreak, textFont, juce::Colour (textColour));
    return result;
}

int HelpPanel::layOut (const juce::String& title, const juce::String& text, int width, bool alwaysWithTitle)
{
    // A width of 400 with a margin of 20 wraps at 360, the width paint leaves after reducing the
    // bounds by the same margin.
    layout.createLayout (makeText (getStyle(), title, text, alwaysWithTitle, link), (float) (width - 2 * margin));
    return (int) layout.getHeight();
}

int HelpPanel::getLaidOutWidth() const
{
    return (int) layout.getWidth();
}

void HelpPanel::paint (juce::Graphics& g)
{
    g.setColour (ground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
    layout.draw (g, getLocalBounds().reduced (margin).toFloat());
}

void HelpPanel::mouseUp (const juce::MouseEvent&)
{
    // Runs on release of any mouse button, also after a drag.
    if (link.isNotEmpty())
        MakerWebsite::open (link);
}
