/*
 * Arranges a list column by column in a grid and turns mouse, wheel and key input into one
 * highlighted index among the shown entries. setEntries() and filter() both pass through
 * showEntries(), which has resized() work out the columns, scroll zones and cell texts. Inputs
 * change the highlight and the scroll target; the timer then moves the actual offset after that
 * target, and paint() shifts the prepared texts by it. Offsets are pixels, 0 at the start of the
 * list and negative further along. choose() translates the highlighted index back into a position
 * in the full list.
 */
#include "ui/toolkit/SelectorComponent.h"

#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/NameShortening.h"

#include <cmath>

namespace
{
constexpr int gridMarginUnits = 2;        // the scroll zones at the sides, when three columns are needed
constexpr int gridMinUnitsForMargins = 4; // and the grid is wider than this
constexpr int gridScrollSnap = 3;         // closer than this to its target, the view jumps there
// Share of the old offset that each timer step keeps: on the way from 0 to -100 the view stands at
// -30 after one step and at -51 after two.
constexpr float gridScrollKeep = 0.7f;
constexpr float gridWheelSteps = -3.0f; // highlight steps per unit of vertical wheel movement
constexpr int gridCellInset = 2;
constexpr int gridCellShrink = 3;
constexpr int gridBebasDrop = 10;            // bebas text sits a tenth of a row lower
constexpr int gridTextInsetsPerUnit = 6;     // a name keeps a sixth of a unit from each side of its cell
constexpr float gridMarkWidthInUnits = 0.5f; // a scroll zone's arrow, centred in the zone
constexpr float gridMarkHeightInUnits = 1.0f;

bool gridPlainKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
}
} // namespace

SelectorComponent::SelectorComponent (UiStyle& styleToUse, CorvSelectionSlider& ownerToUse,
                                      CorvSelectionSliderListener& listenerToUse, juce::Colour highlight)
    : CorvComponent (styleToUse),
      owner (ownerToUse),
      listener (listenerToUse),
      rowHeight (styleToUse.unitSize),
      highlightColour (highlight),
      font (styleToUse.useBebasForLabels ? styleToUse.bebas : styleToUse.optima)
{
    setWantsKeyboardFocus (false);
    // Runs as long as the grid lives; a tick with the view already at its target returns early and
    // repaints nothing.
    startTimer (scrollIntervalMs);
}

SelectorComponent::~SelectorComponent()
{
    stopTimer();
}

//==============================================================================
void SelectorComponent::setEntries (const juce::StringArray& entries)
{
    allEntries = entries;
    // With no highlight, showEntries() ends up with a scroll target of 0. The current offset is
    // left alone, so the timer glides the view back, where filter() jumps.
    highlighted = -1;
    showEntries (allEntries);
}

void SelectorComponent::filter (const juce::String& searchText)
{
    // Both the offset and the highlight must be set before showEntries(), whose layout derives the
    // scroll target and the arrows from them. When nothing matches, the highlight stays 0 in an
    // empty grid, and the range check in choose() makes that no choice.
    scroll = scrollTarget = 0;
    highlighted = 0;

    juce::StringArray matching;
    for (const auto& entry : allEntries)
        if (entry.containsIgnoreCase (searchText))
            matching.add (entry);

    showEntries (matching);
}

void SelectorComponent::showEntries (const juce::StringArray& entries)
{
    shownEntries = entries;
    // Faces and entries share one index: prepareTexts() lays out by face, paint() and the
    // highlight count by entry.
    shownFaces.clearQuick();

    for (const auto& entry : shownEntries)
        shownFaces.add (CorvList::faceText (entry));

    // Called directly because the component's size has not changed, while the needed columns, the
    // margins and the texts have.
    resized();
    repaint();
}

void SelectorComponent::setHighlighted (int index)
{
    highlighted = index;
    bringHighlightIntoView();
    repaint();
}

//==============================================================================
int SelectorComponent::getRows() const noexcept
{
    // At least 1 even for a grid without height, since the callers divide by it.
    return juce::jmax (1, rowHeight > 0 ? getHeight() / rowHeight : 1);
}

int SelectorComponent::getNeededColumns() const noexcept
{
    const int rows = getRows();
    // Rounds up, so a partly filled column counts: 21 entries in 10 rows give (21 + 9) / 10 = 3.
    return (shownEntries.size() + rows - 1) / rows;
}

int SelectorComponent::getColumnWidth() const noexcept
{
    return (getWidth() - 2 * margin) / visibleColumns;
}

bool SelectorComponent::isSelectableEntry (int index) const
{
    return index >= 0 && index < shownEntries.size() && shownEntries[index].isNotEmpty();
}

// With 10 rows, two visible columns and entry 25 highlighted (column 2), the factor is 2 - 2 - 1 =
// -1, so the view aims one column further along. In columns 0 and 1 the factor is limited to 0.
void SelectorComponent::bringHighlightIntoView()
{
    // The highlighted column becomes the last visible one; no highlight counts as column 0.
    scrollTarget = juce::jmin (0, visibleColumns - highlighted / getRows() - 1) * getColumnWidth();
}

void SelectorComponent::resized()
{
    // The order matters: the row height decides the needed columns, these decide the visible
    // columns and the margin, and the column width that the scroll target and the texts use
    // depends on both.
    rowHeight = getStyle().unitSize;
    const int needed = getNeededColumns();
    visibleColumns = juce::jmax (1, juce::jmin (needed, maxVisibleColumns));
    const int u = getStyle().unitSize;
    // The two zones together take four units, so demanding a greater width leaves room for the
    // columns. With a unit of 26 a grid wider than 104 pixels gets zones of 52 each.
    margin = needed >= 3 && gridMinUnitsForMargins * u < getWidth() ? gridMarginUnits * u : 0;
    textOffset = getStyle().useBebasForLabels ? (float) (rowHeight / gridBebasDrop) : 0.0f;
    bringHighlightIntoView();
    prepareTexts();

    // The arrows point out of the grid, each centred in its zone.
    const float markWidth = gridMarkWidthInUnits * (float) u, markHeight = gridMarkHeightInUnits * (float) u;
    const float middle = 0.5f * (float) getHeight(), zoneMiddle = 0.5f * (float) margin;
    const float left = zoneMiddle - 0.5f * markWidth, right = (float) getWidth() - zoneMiddle + 0.5f * markWidth;
    beforeMark.clear();
    beforeMark.addTriangle (left, middle, left + markWidth, middle - 0.5f * markHeight, left + markWidth,
                            middle + 0.5f * markHeight);
    afterMark.clear();
    afterMark.addTriangle (right, middle, right - markWidth, middle - 0.5f * markHeight, right - markWidth,
                           middle + 0.5f * markHeight);
    updateScrollMarks();
}

void SelectorComponent::updateScrollMarks()
{
    // Only a grid with scroll zones has columns out of view.
    const int hiddenWidth = (getNeededColumns() - visibleColumns) * getColumnWidth();
    // Judged by the offset on show, not by its target, so stepScroll() must call this after each
    // move. With four columns of 80 pixels, two of them visible, 160 are hidden: at -80 both
    // arrows show, at -160 only the left one.
    moreBefore = margin > 0 && scroll < 0;
    moreAfter = margin > 0 && -scroll < hiddenWidth;
}

void SelectorComponent::prepareTexts()
{
    // Each entry's text where its cell lies in the unscrolled grid; paint() moves them along.
    const int rows = getRows();
    const int colWidth = getColumnWidth();
    const int inset = getStyle().unitSize / gridTextInsetsPerUnit;
    shownTexts.resize ((size_t) shownFaces.size());

    // A face too long even squeezed is cut where it does not tell it from another.
    const float textWidth = (float) juce::jmax (0, colWidth - 2 * inset);
    // Names are measured at the least horizontal scale, the one addFittedText() may squeeze to by
    // default, so that a name is not cut while squeezing alone would fit it.
    const auto squeezed = font.withHorizontalScale (juce::Font::getDefaultMinimumHorizontalScaleFactor());

    for (int i = 0; i < shownFaces.size(); ++i)
    {
        auto& glyphs = shownTexts[(size_t) i];
        // Arrangements survive the resize of the vector, and addFittedText() appends, so old
        // glyphs would otherwise remain under the new ones.
        glyphs.clear();
        glyphs.addFittedText (font, NameShortening::shorten (shownFaces[i], squeezed, textWidth),
                              (float) ((i / rows) * colWidth + inset), (float) ((i % rows) * rowHeight) + textOffset,
                              textWidth, (float) rowHeight, juce::Justification::centred, 1);
    }
}

//==============================================================================
void SelectorComponent::scrollOneColumn (bool towardsStart)
{
    // Counts from the target rather than the current offset, so that several quick inputs add up
    // while the view is still gliding.
    const int colWidth = getColumnWidth();
    const int target = towardsStart ? scrollTarget + colWidth : scrollTarget - colWidth;
    const int hidden = getNeededColumns() - visibleColumns;

    if (towardsStart && target > 0)
        return;

    // Half a column of slack sets the far limit between two column positions: with two hidden
    // columns of 80 pixels it is 200, so a target of -160 is accepted and -240 is not.
    if ((double) colWidth * (hidden + 0.5) > (double) -target)
        scrollTarget = target;
}

bool SelectorComponent::stepScroll()
{
    if (scroll == scrollTarget)
        return false;

    // The jump at the end is needed because the conversion to int truncates: at -98 with a target
    // of -100 the blend is -98.6, which becomes -98 again, and the view would never arrive.
    if (std::abs (scroll - scrollTarget) > gridScrollSnap)
        scroll = (int) (gridScrollKeep * (float) scroll + (1.0f - gridScrollKeep) * (float) scrollTarget);
    else
        scroll = scrollTarget;

    updateScrollMarks();
    repaint();
    return true;
}

void SelectorComponent::timerCallback()
{
    stepScroll();
}

//==============================================================================
void SelectorComponent::choose()
{
    if (highlighted < 0 || highlighted >= shownEntries.size())
        return; // nothing highlighted, or a search that matches nothing

    // Equal names map to the right occurrence: the shown entries are found in order, each after
    // the previous one.
    int position = -1;
    // For the list A, B, A filtered to A, A with the second highlighted, the first pass stops at
    // 0, the next starts at 1 and stops at 2, which is reported.
    for (int shown = 0; shown <= highlighted; ++shown)
    {
        ++position;
        while (position < allEntries.size() && allEntries[position] != shownEntries[shown])
            ++position;
    }

    // This must remain the last use of the grid here, since the listener may delete it; mouseUp()
    // and keyPressed() likewise touch no member after choose().
    if (position < allEntries.size())
        listener.itemSelected (owner, position);
}

void SelectorComponent::highlightAt (juce::Point<int> position)
{
    if (position.x <= margin || position.x >= getWidth() - margin)
        return;

    const int colWidth = getColumnWidth();
    if (colWidth <= 0 || rowHeight <= 0)
        return;

    // Undoes the offset that paint() applies. With 10 rows of 26 pixels, columns of 80, a margin
    // of 52 and an offset of -80, the point (150, 60) gives column 178 / 80 = 2 and row 2, so
    // index 22.
    const int index = getRows() * ((position.x - scroll - margin) / colWidth) + position.y / rowHeight;

    if (isSelectableEntry (index) && index != highlighted)
    {
        highlighted = index;
        repaint();
    }
}

void SelectorComponent::mouseDown (const juce::MouseEvent& event)
{
    highlightAt (event.getPosition());
}

void SelectorComponent::mouseDrag (const juce::MouseEvent& event)
{
    highlightAt (event.getPosition());
}

void SelectorComponent::mouseUp (const juce::MouseEvent& event)
{
    // A release beyond a side edge counts as one in that side's zone, so dragging off sideways
    // chooses nothing. Elsewhere the highlighted entry is chosen, whatever lies under the pointer.
    if (event.x < margin)
        scrollOneColumn (true);
    else if (event.x > getWidth() - margin)
        scrollOneColumn (false);
    else
        choose();
}

void SelectorComponent::mouseMove (const juce::MouseEvent&)
{
}

void SelectorComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    wheelAccumulator += gridWheelSteps * wheel.deltaY;

    // Small movements add up until they exceed one step: two events of -0.2 give 0.6 and then 1.2,
    // which rounds to one entry down. The remainder is dropped.
    if (wheelAccumulator <= 1.0f && wheelAccumulator >= -1.0f)
        return;

    const int target = highlighted + (int) std::floor (wheelAccumulator + 0.5f);
    wheelAccumulator = 0.0f;

    if (isSelectableEntry (target))
    {
        if (target != highlighted)
        {
            highlighted = target;
            repaint();
        }
        bringHighlightIntoView();
    }
}

//==============================================================================
bool SelectorComponent::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const int rows = getRows();
    const int count = shownEntries.size();

    // Any key held with a modifier goes to type-ahead and counts as taken, so the arrows move the
    // highlight only when pressed alone.
    if (! gridPlainKey (key))
    {
        typeAhead (key.getTextCharacter());
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        choose();
        return true;
    }

    if (code == juce::KeyPress::escapeKey)
        return false; // the main window closes the dialog

    if (code == juce::KeyPress::upKey)
    {
        if (count > 0 && highlighted >= 1)
        {
            // Tested before the step, since leaving row 0 enters the previous column: with 10
            // rows, going from 10 to 9 scrolls.
            if (highlighted % rows == 0)
                scrollOneColumn (true);
            --highlighted;
            repaint();
        }
        return true;
    }

    if (code == juce::KeyPress::downKey)
    {
        if (highlighted + 1 < count)
        {
            ++highlighted;
            // Tested after the step, the mirror of the up key: going from 9 to 10 enters a new
            // column.
            if (highlighted % rows == 0)
                scrollOneColumn (false);
            repaint();
        }
        return true;
    }

    if (code == juce::KeyPress::leftKey)
    {
        if (highlighted - rows >= 0)
        {
            highlighted -= rows;
            scrollOneColumn (true);
            repaint();
        }
        return true;
    }

    if (code == juce::KeyPress::rightKey)
    {
        // Stays put when the next column has no entry in this row: with 25 entries in 10 rows, 16
        // does not move, as 26 is past the end.
        if (highlighted + rows < count)
        {
            highlighted += rows;
            scrollOneColumn (false);
            repaint();
        }
        return true;
    }

    typeAhead (key.getTextCharacter());
    return true;
}

void SelectorComponent::typeAhead (juce::juce_wchar character)
{
    const int count = shownEntries.size();
    if (character == 0 || count == 0)
        return;

    auto startsWith = [this, character] (int i) {
        return shownEntries[i].isNotEmpty() && juce::CharacterFunctions::toLowerCase (shownEntries[i][0]) == character;
    };

    // The search starts after the highlight and then wraps round to it, so repeating a key cycles
    // through the matches: in Ash, Birch, Alder with Ash highlighted, "a" goes to Alder and then
    // back to Ash. Without a highlight the first loop covers the whole list.
    int match = -1;
    for (int i = highlighted + 1; i < count && match < 0; ++i)
        if (startsWith (i))
            match = i;

    for (int i = 0; i <= highlighted && i < count && match < 0; ++i)
        if (startsWith (i))
            match = i;

    if (match >= 0)
    {
        highlighted = match;
        repaint();
        bringHighlightIntoView();
    }
}

//==============================================================================
void SelectorComponent::paint (juce::Graphics& g)
{
    const int rows = getRows();
    const int colWidth = getColumnWidth();
    const auto shift = juce::AffineTransform::translation ((float) (margin + scroll), 0.0f);

    g.setColour (juce::Colour (textColour));

    if (moreBefore)
        g.fillPath (beforeMark);

    if (moreAfter)
        g.fillPath (afterMark);

    // The cells between the scroll zones.
    const juce::Graphics::ScopedSaveState between (g);
    g.reduceClipRegion (margin, 0, getWidth() - 2 * margin, getHeight());

    for (int i = 0; i < shownEntries.size(); ++i)
    {
        const int x = margin + scroll + (i / rows) * colWidth;
        const int y = (i % rows) * rowHeight;

        // Skips columns wholly outside the space between the zones; those partly inside are
        // trimmed by the clip region.
        if (x + colWidth <= margin || x >= getWidth() - margin)
            continue;

        const bool isHighlighted = i == highlighted;
        g.setColour (isHighlighted ? highlightColour : juce::Colour (cellColour));
        // A cell 80 pixels wide is filled from 2 to 79, which leaves a gap of 3 pixels to its
        // neighbour.
        g.fillRect (x + gridCellInset, y + gridCellInset, colWidth - gridCellShrink, rowHeight - gridCellShrink);

        g.setColour (juce::Colour (isHighlighted ? highlightedTextColour : textColour));
        if ((size_t) i < shownTexts.size())
            shownTexts[(size_t) i].draw (g, shift);
    }
}
