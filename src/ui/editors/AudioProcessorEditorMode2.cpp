/*
 * Wraps a parameter grid for the module in a slot and keeps it in step with that module. The grid
 * exists only when the slot had a module at construction or showReplacement() supplied one, so the
 * methods that use it check for null first. Width request and layout share the same margin and top
 * offset.
 */
#include "ui/editors/AudioProcessorEditorMode2.h"

#include "ui/editors/ParameterGridWidth.h"

const juce::String AudioProcessorEditorMode2::closeLogLine { "Close AudioProcessorEditor" };

namespace
{
/** Narrower than this many units, the editor places nothing (its panel shows only the header). */
constexpr float minUnitsWide = 2.5f;
} // namespace

AudioProcessorEditorMode2::AudioProcessorEditorMode2 (UiContext& context, MainWindow& main, int slot)
    : ProcessorEditor (context, main, slot)
{
    if (auto* module = getProcessor())
    {
        viewport = std::make_unique<VSTEditorViewport> (main, slot, module);
        addAndMakeVisible (*viewport);
    }
}

AudioProcessorEditorMode2::~AudioProcessorEditorMode2()
{
    if (isVisible())
        getContext().getSession().writeLog (closeLogLine);

    viewport.reset();
}

void AudioProcessorEditorMode2::resized()
{
    const int w = getWidth();
    const int u = getStyle().unitSize;

    // With u = 40 the limit is 100 pixels: at 99 even the base class layout is skipped and
    // children keep their old bounds.
    if (minUnitsWide * (float) u > (float) w)
        return;

    ProcessorEditor::resized();

    if (viewport == nullptr)
        return;

    // Whole-number division: u = 40 gives b = 6, so a width of 400 leaves the grid 388.
    const int b = u / bandMarginsPerUnit;
    viewport->setBounds (b, (int) (gridTopUnits * (float) u), w - 2 * b,
                         (int) ((float) getHeight() - gridTopUnits * (float) u));
}

int AudioProcessorEditorMode2::getPreferredWidth (int height)
{
    if (viewport == nullptr)
        return widthWithoutModule;

    const int u = getStyle().unitSize;
    const int gridHeight = (int) ((float) height - gridTopUnits * (float) u);
    return computeParameterGridWidth (u, viewport->getProcessor(), gridHeight) + 2 * (u / bandMarginsPerUnit);
}

void AudioProcessorEditorMode2::programChanged()
{
    if (viewport == nullptr)
        return;

    for (int i = 0; i < viewport->getNumSections(); ++i)
        viewport->getSection (i).refreshValues();
}

void AudioProcessorEditorMode2::update()
{
    if (viewport != nullptr)
        viewport->update();
}

void AudioProcessorEditorMode2::showReplacement (VSTHostProcessor::Ptr module)
{
    if (module == nullptr)
        return;

    // Must come before the std::move below, which leaves module empty.
    followModule (module);
    viewport = std::make_unique<VSTEditorViewport> (getMainWindow(), getSlot(), std::move (module));
    addAndMakeVisible (*viewport);
}
