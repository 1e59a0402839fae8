/*
 * Builds a module's parameter widgets from a flat list of parameter indices in which negative
 * entries separate sections. resized() does all the work: it drops the old sections, fetches the
 * list, derives one cell size from height and width, then creates, fills and places the sections
 * from left to right. update() and clearSections() work on whatever the last resize left.
 */
#include "ui/editors/VSTEditorViewport.h"

#include "model/Parameterized.h"
#include "ui/editors/ParameterGridWidth.h"
#include "ui/toolkit/MainWindow.h"

#include <algorithm>

VSTEditorViewport::VSTEditorViewport (MainWindow& mainToUse, int slotToShow, VSTHostProcessor::Ptr processorToUse)
    : VSTEditorViewport (mainToUse.getStyle(), &mainToUse, slotToShow, std::move (processorToUse), {})
{
}

VSTEditorViewport::VSTEditorViewport (UiStyle& styleToUse, MainWindow* mainToUse, int slotToShow,
                                      VSTHostProcessor::Ptr processorToUse, LayoutSource layoutSourceToUse)
    : CorvComponent (styleToUse),
      main (mainToUse),
      slot (slotToShow),
      processor (std::move (processorToUse)),
      layoutSource (std::move (layoutSourceToUse))
{
    // Clicks between the widgets pass through to what lies behind, while the child components
    // still receive theirs.
    setInterceptsMouseClicks (false, true);
}

VSTEditorViewport::~VSTEditorViewport()
{
    clearSections();
}

// Deletes the sections one at a time, the last built first.
void VSTEditorViewport::clearSections()
{
    while (! sections.empty())
        sections.pop_back();
}

void VSTEditorViewport::update()
{
    for (const auto& section : sections)
        section->update();
}

void VSTEditorViewport::resized()
{
    clearSections();

    const int width = getWidth();
    const int height = getHeight();
    const int u = getStyle().unitSize;
    const int groupsWanted = ParameterGrid::groupsFor (height, u);
    const auto layout = layoutSource != nullptr ? layoutSource (groupsWanted)
                                                : ParameterGrid::fetchLayout (processor.get(), groupsWanted);

    if (layout.empty())
        return;

    const int groups = 1 + (int) std::count (layout.begin(), layout.end(), Parameterized::layoutGroupBreak);
    const auto cellsOf = ParameterGrid::cellsOfWidgets (processor.get(), main != nullptr);
    const int longest = ParameterGrid::longestRun (layout, cellsOf);

    // The rows are centred by their cells alone, so the width keeps the gaps of the row of most
    // sections twice: a row of several sections never sticks out on the right.
    const int sectionsAcross = std::max (1, ParameterGrid::mostSectionsInARow (layout, cellsOf));
    // With a longest run of 8 cells and 3 sections in the fullest row this is 8 + 2 * 2 / 20 =
    // 8.2. A width of 820 then allows cells of 100 and gaps of 5; that row starts at 10 and ends
    // at 820.
    const float cellsAcross = (float) longest + 2.0f * (float) (sectionsAcross - 1) / (float) gapsPerCell;
    const int cell = std::max (0, std::min ((int) ((float) height / ((float) groups * ParameterGrid::rowSpacingFactor)),
                                            (int) ((float) width / cellsAcross)));
    const int gap = cell / gapsPerCell;
    const int left = (width - longest * cell) / 2;

    int x = left;
    int y = 2 * (u / marginsPerUnit);
    int rowCells = 0;
    ParameterSection* previous = nullptr;
    const int size = (int) layout.size();

    for (int start = 0; start < size;)
    {
        int end = start;

        // Extends the run up to the next negative entry. For 3, 4, -1, 5 the first run is 3 and 4,
        // and start = end + 2 steps over the separator to 5.
        while (end + 1 < size && layout[(size_t) end + 1] >= 0)
            ++end;

        auto section = std::make_unique<ParameterSection> (getStyle(), main, slot, processor);
        auto& placed = *section;
        addAndMakeVisible (placed);
        sections.push_back (std::move (section));

        // The check is needed because a run can begin on a separator, when the list starts with
        // one or has two in a row.
        for (int i = start; i <= end; ++i)
            if (layout[(size_t) i] >= 0)
                placed.addWidgetFor (layout[(size_t) i]);

        // The width is known only once the widgets are in, so placing comes after filling.
        const int cells = placed.getWidthInCells();

        // Rows break by width, not at group breaks: with a longest run of 8, sections of 4, 3 and
        // 2 cells put the third on a new row.
        if (rowCells + cells > longest)
        {
            y = (previous != nullptr ? previous->getBottom() : 0) + gap;
            x = left;
            rowCells = 0;
        }

        placed.setBounds (x, y, cells * cell, cell);
        x += cells * cell + gap;
        rowCells += cells;
        previous = &placed;
        start = end + 2;
    }

    // The cells leave the rows' gaps room but not the top margin: rows that would run past the
    // bottom move up into it, as far as it goes.
    const int overflow = previous != nullptr ? previous->getBottom() - height : 0;
    // A last row ending at 610 in a height of 600 lifts everything by 10; the first section's top
    // is the limit, so no row leaves the viewport upwards.
    const int lift = sections.empty() ? 0 : juce::jlimit (0, sections.front()->getY(), overflow);

    if (lift > 0)
        for (const auto& section : sections)
            section->setTopLeftPosition (section->getX(), section->getY() - lift);
}
