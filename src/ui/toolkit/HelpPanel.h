#pragma once

// What the two panels of the help viewer share: a rounded light ground with a help page's title
// and text laid out inside a margin, and the link to the maker's website that the text may hold.
// The text panel beside an explained area (HelpTextComponent) and the centred panel of a page
// without one (CustomHelpComponent) differ only in their ground and in how they size themselves.
//
// The title is drawn in the look and feel's sans-serif face at 1.5 times the text's height, in
// titleColour; the text in the style's optima face in textColour. The first occurrence of
// makerWebHost in the text (not at its very start) up to the next blank, comma, semicolon or line
// feed is the link, drawn in linkColour; a click anywhere on the panel opens it as an https page of
// that host (MakerWebsite::open), and only then.
//
// Message thread only.

#include "ui/toolkit/CorvComponent.h"

class HelpPanel : public CorvComponent
{
public:
    static constexpr juce::uint32 textColour = 0xff555555;  // juce::Colours::darkgrey
    static constexpr juce::uint32 titleColour = 0xff3c3c3c; // the text colour darkened by 0.4
    static constexpr juce::uint32 linkColour = 0xff00008b;  // juce::Colours::darkblue
    static constexpr float cornerSize = 6.0f;
    static constexpr float titleHeightFactor = 1.5f;

    ~HelpPanel() override;

    /** The rounded ground over the whole panel and the laid-out text inside the margin. */
    void paint (juce::Graphics& g) override;

    /** Opens the link, when the text has one. */
    void mouseUp (const juce::MouseEvent& e) override;

    /** The link found in the text (empty without one). */
    const juce::String& getLink() const noexcept { return link; }

    int getMargin() const noexcept { return margin; }

    /** The laid-out text (for tests of what the panel shows). */
    const juce::TextLayout& getTextLayout() const noexcept { return layout; }

    /** The title and the text as the panel lays them out; alwaysWithTitle adds the title part
        (title, line break, empty line) even for an empty title. The link goes to linkOut. */
    static juce::AttributedString makeText (UiStyle& style, const juce::String& title, const juce::String& text,
                                            bool alwaysWithTitle, juce::String& linkOut);

protected:
    HelpPanel (UiStyle& style, juce::Colour ground, int margin);

    /** Lays the title and the text out for the width less twice the margin; returns the laid-out
        height, truncated. */
    int layOut (const juce::String& title, const juce::String& text, int width, bool alwaysWithTitle);

    /** The width of the laid-out text, truncated. */
    int getLaidOutWidth() const;

private:
    const juce::Colour ground;
    const int margin;
    juce::TextLayout layout;
    juce::String link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpPanel)
};
