/*
 * Holds a sorted snapshot of the scripts under one folder and serves it to a table as rows.
 * refresh() fills the array that row numbers index, so painting, clicks and indexOf() all refer to
 * the last refresh, and the list is empty until the first one. The selection is kept as a file,
 * not as a row, so a refresh that moves rows does not change it.
 */
#include "ui/editors/ScriptListModel.h"

#include "ui/editors/ScriptFiles.h"
#include "ui/toolkit/UiStyle.h"

#include <algorithm>

namespace
{
const juce::String scriptPattern { "*.lua" };
} // namespace

ScriptListModel::ScriptListModel (UiStyle& styleToUse, const juce::File& folder)
    : listStyle (styleToUse),
      scriptsFolder (folder)
{
}

ScriptListModel::~ScriptListModel() = default;

void ScriptListModel::refresh()
{
    scripts = scriptsFolder.findChildFiles (juce::File::findFiles, true, scriptPattern);

    // In name order ignoring capitals, as the patch list is.
    std::stable_sort (scripts.begin(), scripts.end(), [this] (const juce::File& a, const juce::File& b) {
        // Names that differ only in capitals compare as equal, and the stable sort leaves them in
        // the order the search found them.
        return displayName (a).compareIgnoreCase (displayName (b)) < 0;
    });
}

juce::String ScriptListModel::displayName (const juce::File& script) const
{
    return ScriptFiles::nameOf (scriptsFolder, script);
}

int ScriptListModel::indexOf (const juce::File& script) const
{
    for (int i = 0; i < scripts.size(); ++i)
        if (scripts.getReference (i).getFullPathName().equalsIgnoreCase (script.getFullPathName()))
            return i;

    return -1;
}

void ScriptListModel::selectRow (int row)
{
    const auto previous = currentScript;
    // A row of -1 or one past the end gives the empty file, so such a call clears the selection.
    currentScript = juce::isPositiveAndBelow (row, scripts.size()) ? scripts[row] : juce::File();
    const auto selected = currentScript; // the callee may change currentScript
    scriptSelected (selected, previous);
}

int ScriptListModel::getNumRows()
{
    return scripts.size();
}

void ScriptListModel::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    if (selected)
        g.fillAll (juce::Colour (selectedRowColour));
}

void ScriptListModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected)
{
    if (columnId != filesColumnId || ! juce::isPositiveAndBelow (row, scripts.size()))
        return;

    g.setFont (listStyle.optima);
    g.setColour (selected ? juce::Colours::white : juce::Colour (rowTextColour));
    // The text starts half a row height in: a row 20 high and 200 wide draws it from x 10 over 190
    // pixels.
    g.drawText (displayName (scripts.getReference (row)), height / 2, 0, width - height / 2, height,
                juce::Justification::centredLeft, true);
}

void ScriptListModel::cellClicked (int row, int, const juce::MouseEvent&)
{
    selectRow (row);
}
