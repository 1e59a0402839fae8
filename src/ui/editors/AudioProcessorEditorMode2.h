#pragma once

// The editor of a module that brings no editor of its own (EditorKind::parameters): the module's
// name and program list on the panel's header band (ProcessorEditor), and below the band the
// module's parameter grid (VSTEditorViewport). It asks the rack for the width its grid needs at
// the height left below the band, and after a program change brings every section of the grid
// back in line with the module. A module's own editor (hasEditor()) is never shown here: hosted
// plug-ins, which have one, are EditorKind::hostedPlugin.
//
// Message thread only.

#include "ui/editors/ProcessorEditor.h"
#include "ui/editors/VSTEditorViewport.h"

#include <memory>

class AudioProcessorEditorMode2 : public ProcessorEditor
{
public:
    /** What the width asks for without a module. */
    static constexpr int widthWithoutModule = 100;

    /** The grid starts this many units from the top, below the header band. */
    static constexpr float gridTopUnits = 1.5f;

    /** The line the log gets when an editor the user sees closes. */
    static const juce::String closeLogLine;

    AudioProcessorEditorMode2 (UiContext& context, MainWindow& main, int slot);

    /** Writes closeLogLine to the log when the editor is visible (its panel is open), so that
        one close of a module panel is one line and the hidden editors of closed panels, which
        go with their window or a rebuild of the rack, write none; then deletes the grid. */
    ~AudioProcessorEditorMode2() override;

    /** Narrower than 2.5 units: nothing placed. Otherwise the program list on the band and the
        grid at (b, 1.5u, w - 2b, h - 1.5u), b = u/6. */
    void resized() override;

    /** The grid's width at the height below the band, plus the two side margins. */
    int getPreferredWidth (int height) override;

    /** The grid sizes its cells by the width as well as the height: it shows whole in any width. */
    bool fitsAnyWidth() const noexcept override { return true; }

    /** Every section of the grid shows the module's values again. */
    void programChanged() override;

    /** Passes the tick on to the grid. */
    void update() override;

    /** The grid; null for an empty slot. */
    VSTEditorViewport* getViewport() const noexcept { return viewport.get(); }

protected:
    /** The editor put this module into its slot in place of its old one: the editor follows it
        and a new grid over it replaces the old grid (placed by the next resized()). */
    void showReplacement (VSTHostProcessor::Ptr module);

private:
    std::unique_ptr<VSTEditorViewport> viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorEditorMode2)
};
