#pragma once

// The grid of a selector popup: a list's entries run down the rows of a column and on into the
// next, at most two columns visible at once, the rest reached by scrolling sideways (a 50 ms
// timer moves the view towards its target, so inputs never repaint in a burst). One entry is
// highlighted in the popup's colour; the mouse, the wheel, the arrow keys and type-ahead move the
// highlight, and a release, Return or a click chooses it: the listener hears the entry's
// position among all the list's entries, also while a search shows only some of them.
//
// When more columns are needed than show, the grid keeps a scroll zone at each side (a click there
// scrolls a column that way): the cells are drawn only between the zones, and a zone shows an
// arrow while columns lie beyond it. Each name is fitted into its cell, inside a margin of a sixth
// of a unit at each side: squeezed up to the font's least horizontal scale, then shortened with an
// ellipsis where it does not tell the entry from another (NameShortening: before its qualifier in
// brackets, or in the qualifier's middle).
//
// Message thread only.

#include "ui/toolkit/CorvComponent.h"

#include <vector>

class CorvSelectionSlider;
class CorvSelectionSliderListener;

class SelectorComponent : public CorvComponent,
                          private juce::Timer
{
public:
    static constexpr int scrollIntervalMs = 50;
    static constexpr int maxVisibleColumns = 2;
    static constexpr juce::uint32 cellColour = 0xff303030;
    static constexpr juce::uint32 textColour = 0xff808080;
    static constexpr juce::uint32 highlightedTextColour = 0xffffffff;

    /** The owner is handed back to the listener with each choice; both must outlive the grid. */
    SelectorComponent (UiStyle& style, CorvSelectionSlider& owner, CorvSelectionSliderListener& listener,
                       juce::Colour highlightColour);
    ~SelectorComponent() override;

    /** Every entry of the list, in its order; all of them are shown, none highlighted. */
    void setEntries (const juce::StringArray& entries);

    /** Shows the entries containing the text (ignoring case; all for an empty text), from the
        start, with the first highlighted. */
    void filter (const juce::String& searchText);

    /** Highlights a shown entry (-1: none). */
    void setHighlighted (int index);
    int getHighlighted() const noexcept { return highlighted; }

    const juce::StringArray& getShownEntries() const noexcept { return shownEntries; }
    int getRows() const noexcept;
    int getNeededColumns() const noexcept;
    int getVisibleColumns() const noexcept { return visibleColumns; }
    int getColumnWidth() const noexcept;
    int getMargin() const noexcept { return margin; }
    int getScroll() const noexcept { return scroll; }
    int getScrollTarget() const noexcept { return scrollTarget; }

    /** Whether columns lie beyond the left and the right scroll zone of the view as it is shown. */
    bool showsMoreBefore() const noexcept { return moreBefore; }
    bool showsMoreAfter() const noexcept { return moreAfter; }

    /** A shown entry's text as it is laid out in its cell of the unscrolled grid. */
    const juce::GlyphArrangement& getLaidOutText (int index) const { return shownTexts[(size_t) index]; }
    juce::Colour getHighlightColour() const noexcept { return highlightColour; }

    /** One step of the sideways scroll, as the timer takes it; true when the view moved. */
    bool stepScroll();

    /** Reports the highlighted entry to the listener; nothing without one. The grid may be
        deleted during the call. */
    void choose();

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void timerCallback() override;
    void showEntries (const juce::StringArray& entries);
    void prepareTexts();
    void highlightAt (juce::Point<int> position);
    bool isSelectableEntry (int index) const;
    void scrollOneColumn (bool towardsStart);
    void bringHighlightIntoView();
    void updateScrollMarks();
    void typeAhead (juce::juce_wchar character);

    CorvSelectionSlider& owner;
    CorvSelectionSliderListener& listener;
    int rowHeight;
    int margin = 0;
    int scroll = 0;
    int scrollTarget = 0;
    int visibleColumns = 1;
    int highlighted = -1;
    const juce::Colour highlightColour;
    juce::StringArray shownEntries;
    juce::StringArray shownFaces;                   // the shown entries by the lists' display rule
    std::vector<juce::GlyphArrangement> shownTexts; // their texts laid out in their cells, for paint()
    juce::StringArray allEntries;
    float wheelAccumulator = 0.0f;
    juce::Font font;
    float textOffset = 0.0f;
    bool moreBefore = false, moreAfter = false;
    juce::Path beforeMark, afterMark; // the scroll zones' arrows, placed in resized()

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorComponent)
};
