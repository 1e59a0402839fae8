#pragma once

// What a hosted plug-in that brings no user interface of its own shows in its window: its
// parameters as the generic module editor's grid (VSTEditorViewport), a knob for each, up to
// maxKnobsPerRow side by side in a dark section per row, in as many rows as they need (at most
// maxRows; more share that height). Turning a knob sets the plug-in's parameter at once; the
// plug-in keeps it, and the patch with it.
//
// Layout, with u the unit size, s = u / 6, c = 3u (a cell of the grid), n parameters,
// k = min (n, maxKnobsPerRow) knobs across and r = min (ceil (n / k), maxRows) rows: the grid at
// (s, s, k c, 2s + r c + (r - 1) (c / 20)) on black, the editor 2s wider and higher. Without
// parameters: one empty cell's size.
//
// Keeps a counted reference to the module and the style; message thread only.

#include "model/VSTHostProcessor.h"
#include "ui/toolkit/CorvComponent.h"

#include <memory>
#include <vector>

class VSTEditorViewport;

class PluginParameterEditor : public CorvComponent
{
public:
    static constexpr int maxKnobsPerRow = 8;
    static constexpr int maxRows = 6;

    /** The style must outlive the editor; the editor sizes itself. */
    PluginParameterEditor (UiStyle& style, VSTHostProcessor::Ptr module);
    ~PluginParameterEditor() override;

    /** The grid's layout list: the parameters in order, knobsPerRow to a group (a row). */
    static std::vector<int> makeLayout (int numParameters, int knobsPerRow);

    void paint (juce::Graphics& g) override;
    void resized() override;

    VSTEditorViewport& getGrid() const noexcept { return *grid; }

private:
    std::unique_ptr<VSTEditorViewport> grid;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginParameterEditor)
};
