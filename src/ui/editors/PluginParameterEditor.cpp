#include "ui/editors/PluginParameterEditor.h"

#include "model/Parameterized.h"
#include "ui/editors/ParameterGridWidth.h"
#include "ui/editors/VSTEditorViewport.h"

#include <algorithm>

namespace
{
constexpr int marginsPerUnit = 6;

struct GridShape
{
    int across;
    int rows;
};

GridShape shapeFor (int numParameters)
{
    const int across = std::clamp (numParameters, 1, PluginParameterEditor::maxKnobsPerRow);
    const int rows = std::clamp ((numParameters + across - 1) / across, 1, PluginParameterEditor::maxRows);
    return { across, rows };
}
} // namespace

std::vector<int> PluginParameterEditor::makeLayout (int numParameters, int knobsPerRow)
{
    std::vector<int> layout;

    for (int i = 0; i < numParameters; ++i)
    {
        if (i > 0 && i % knobsPerRow == 0)
            layout.push_back (Parameterized::layoutGroupBreak);

        layout.push_back (i);
    }

    return layout;
}

PluginParameterEditor::PluginParameterEditor (UiStyle& styleToUse, VSTHostProcessor::Ptr module)
    : CorvComponent (styleToUse)
{
    const int numParameters = module != nullptr ? module->getNumParameters() : 0;
    const auto shape = shapeFor (numParameters);

    grid = std::make_unique<VSTEditorViewport> (
        styleToUse, nullptr, 0, std::move (module),
        [numParameters, across = shape.across] (int) { return makeLayout (numParameters, across); });
    addAndMakeVisible (*grid);

    // Cells of one grid row each: the width gives the cell, the height leaves room for it.
    const int u = styleToUse.unitSize;
    const int s = u / marginsPerUnit;
    const int cell = ParameterGrid::unitsPerRow * u;
    const int gridWidth = shape.across * cell;
    const int gridHeight = 2 * s + shape.rows * cell + (shape.rows - 1) * (cell / VSTEditorViewport::gapsPerCell);
    setSize (gridWidth + 2 * s, gridHeight + 2 * s);
}

PluginParameterEditor::~PluginParameterEditor() = default;

void PluginParameterEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void PluginParameterEditor::resized()
{
    const int s = getStyle().unitSize / marginsPerUnit;
    grid->setBounds (getLocalBounds().reduced (s));
}
