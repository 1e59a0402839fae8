#include "ui/editors/ParameterGridWidth.h"

#include "model/Parameterized.h"
#include "ui/editors/ParameterSection.h"

#include <algorithm>

int ParameterGrid::groupsFor (int height, int unitSize) noexcept
{
    const int rowHeight = unitsPerRow * unitSize;
    const int rows = rowHeight > 0 ? height / rowHeight : 0;
    return std::max (1, rows);
}

std::vector<int> ParameterGrid::fetchLayout (VSTHostProcessor* processor, int groups)
{
    std::vector<int> layout;

    if (processor != nullptr)
        processor->getParameterLayout (groups, layout);

    return layout;
}

ParameterGrid::CellsOf ParameterGrid::cellsOfWidgets (VSTHostProcessor* processor, bool withMainWindow)
{
    if (processor == nullptr)
        return [] (int) { return 1; };

    return [processor, withMainWindow] (int index) {
        return ParameterSection::cellsFor (*processor, index, withMainWindow);
    };
}

int ParameterGrid::longestRun (const std::vector<int>& layout, const CellsOf& cellsOf)
{
    int run = 0;
    int longest = 1;

    for (const int entry : layout)
    {
        if (entry == Parameterized::layoutGroupBreak)
            run = 0;
        else if (entry >= 0)
            longest = std::max (longest, run += cellsOf (entry));
    }

    return longest;
}

int ParameterGrid::mostSectionsInARow (const std::vector<int>& layout, const CellsOf& cellsOf)
{
    const int longest = longestRun (layout, cellsOf);
    const int size = (int) layout.size();
    int most = 0, rowCells = 0, rowSections = 0;

    for (int start = 0; start < size;)
    {
        // A section: the run of parameter indices from start to the next separator.
        int end = start;
        int cells = layout[(size_t) start] >= 0 ? cellsOf (layout[(size_t) start]) : 0;

        while (end + 1 < size && layout[(size_t) end + 1] >= 0)
        {
            ++end;
            cells += cellsOf (layout[(size_t) end]);
        }

        if (rowCells + cells > longest)
            rowCells = rowSections = 0;

        rowCells += cells;
        most = std::max (most, ++rowSections);
        start = end + 2;
    }

    return most;
}

int computeParameterGridWidth (int unitSize, VSTHostProcessor* processor, int height)
{
    if (height <= 0)
        return 0;

    const int groups = ParameterGrid::groupsFor (height, unitSize);
    const int longest = ParameterGrid::longestRun (ParameterGrid::fetchLayout (processor, groups),
                                                   ParameterGrid::cellsOfWidgets (processor, true));
    const int cell = (int) ((float) height / ((float) groups * ParameterGrid::rowSpacingFactor));
    return std::max (0, (int) ((float) cell * std::max (ParameterGrid::minCellsWide, (float) longest)));
}
