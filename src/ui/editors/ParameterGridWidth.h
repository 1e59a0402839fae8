#pragma once

// How the parameter grid of a module (VSTEditorViewport) measures itself: the rows a height holds,
// the longest run of parameters in a group of the module's layout list, and the width the grid
// wants for a height (computeParameterGridWidth), which the editors holding a grid give the rack
// as the width they want. The viewport lays itself out with the same rules, so the width the rack
// allots is the width the grid fills.
//
// Message thread only (the module's layout list is read on the message thread).

#include "model/VSTHostProcessor.h"

#include <functional>
#include <vector>

namespace ParameterGrid
{
/** A row of the grid is this many units high. */
inline constexpr int unitsPerRow = 3;

/** A cell is the height shared by the rows, divided by this factor once more per row. */
inline constexpr float rowSpacingFactor = 1.05f;

/** A grid is never narrower than this many cells. */
inline constexpr float minCellsWide = 1.5f;

/** How many groups the grid asks the module's layout for at this height: one per three units, and
    never fewer than one (a short grid, or a unit size of 0, still asks for one group: a module
    whose layout divides by the groups cannot take none). */
int groupsFor (int height, int unitSize) noexcept;

/** The module's layout list for that many groups (empty for no module). */
std::vector<int> fetchLayout (VSTHostProcessor* processor, int groups);

/** How many cells wide a parameter's widget is (ParameterSection::cellsFor()). */
using CellsOf = std::function<int (int parameterIndex)>;

/** The cells of the widgets the module's parameters get in a grid inside the main window
    (withMainWindow: a file parameter is a file field) or outside it; one each without a module. */
CellsOf cellsOfWidgets (VSTHostProcessor* processor, bool withMainWindow);

/** The longest run of cells between two group breaks, each parameter taking its widget's cells
    and separators inside a group nothing; 1 at the least. So the widest section fits the row. */
int longestRun (const std::vector<int>& layout, const CellsOf& cellsOf);

/** The most sections a row of the grid holds, the viewport filling its rows with sections while
    their cells stay within the longest run; 0 for no sections. */
int mostSectionsInARow (const std::vector<int>& layout, const CellsOf& cellsOf);
} // namespace ParameterGrid

/** The width in pixels a module's parameter grid in the main window wants at this height: a cell
    of height / (groups x rowSpacingFactor) for each cell of the longest group, and at least
    minCellsWide cells; 0 or more and finite for any height and unit size (0 for a height of 0 or
    less). */
int computeParameterGridWidth (int unitSize, VSTHostProcessor* processor, int height);
