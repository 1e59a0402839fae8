#pragma once

// The search line on top of a searchable selector popup: it collects the printable characters
// typed into the popup, Backspace takes the last one back, and while it is empty it shows how to
// use the popup. The popup filters its grid by the line's text after every key the line takes.
//
// Message thread only.

#include "ui/toolkit/CorvComponent.h"

class SelectionSearchEditor : public CorvComponent
{
public:
    static constexpr juce::uint32 textColour = 0xffd3d3d3;

    /** Shown while nothing is typed. */
    static const juce::String hintText;

    explicit SelectionSearchEditor (UiStyle& style);

    const juce::String& getSearchText() const noexcept { return searchText; }

    /** Takes a printable character (space included) without control, option or command, or
        Backspace without modifiers; any other key is left to the popup. */
    bool keyPressed (const juce::KeyPress& key) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void prepareText();

    juce::String searchText;
    juce::Font font;
    juce::GlyphArrangement shownText; // the text or the hint, laid out for paint()

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectionSearchEditor)
};
