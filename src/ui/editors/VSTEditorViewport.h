#pragma once

// The parameter grid of one module: its parameters as knobs, text panels and file fields, grouped
// into dark sections (ParameterSection) as the module's layout list asks, in square cells sized
// for the height. Each resize rebuilds the whole grid from the module, so a resize is also a full
// refresh; between resizes the widgets change through the user, the tick (text panels) or a
// program change (refreshValues() of each section).
//
// Layout, with W x H the viewport and u the unit size: the module's layout for
// ParameterGrid::groupsFor (H, u) groups; cell = min (H / (groups x 1.05), W / (longest run + the
// gaps of the row of most sections, twice, in cells)), the longest run counted in cells (a text
// panel two, a file field three), so that the widest section fits;
// the rows of sections centred, filled by width, the first at 2 (u/6), one gap (cell / 20)
// between sections and rows; rows that would run past the bottom move up into that margin.
//
// The layout list is the module's own unless the owner gives one (a hosted plug-in's window lays
// its knobs out in rows of its own).
//
// Keeps a counted reference to its module; message thread only.

#include "model/VSTHostProcessor.h"
#include "ui/editors/ParameterSection.h"

#include <functional>
#include <memory>
#include <vector>

class MainWindow;

class VSTEditorViewport : public CorvComponent
{
public:
    /** A gap is the cell divided by this. */
    static constexpr int gapsPerCell = 20;

    /** The first row lies two margins (u / marginsPerUnit each) from the top. */
    static constexpr int marginsPerUnit = 6;

    /** The layout list for a number of groups. */
    using LayoutSource = std::function<std::vector<int> (int groups)>;

    /** The grid of the module in the rack slot (0 for the script page's); builds nothing until it
        is first resized. The main window must outlive it. */
    VSTEditorViewport (MainWindow& main, int slot, VSTHostProcessor::Ptr processor);

    /** A grid outside the main window (null: its file parameters show as text) with the layout
        the source gives (empty: the module's own). The style (and the window) must outlive it. */
    VSTEditorViewport (UiStyle& style, MainWindow* main, int slot, VSTHostProcessor::Ptr processor,
                       LayoutSource layoutSource);
    ~VSTEditorViewport() override;

    /** Deletes every section and builds the grid again for the new size. */
    void resized() override;

    /** Passes the tick on to the sections. */
    void update() override;

    int getNumSections() const noexcept { return (int) sections.size(); }
    ParameterSection& getSection (int index) const { return *sections[(size_t) index]; }
    VSTHostProcessor* getProcessor() const noexcept { return processor.get(); }

private:
    void clearSections();

    MainWindow* const main;
    const int slot;
    const VSTHostProcessor::Ptr processor;
    const LayoutSource layoutSource;
    std::vector<std::unique_ptr<ParameterSection>> sections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSTEditorViewport)
};
