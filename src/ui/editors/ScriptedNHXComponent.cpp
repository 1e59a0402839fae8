/*
 * Wraps one panel in a rack editor and passes both refresh paths, the timer and update(), on to
 * it. The panel does the talking to the module, except for the preferred width, which is asked
 * here.
 */
#include "ui/editors/ScriptedNHXComponent.h"

#include "ui/editors/ScriptedPluginComponent.h"
#include "ui/toolkit/UiStyle.h"

ScriptedNHXComponent::ScriptedNHXComponent (UiContext& context, MainWindow& main, int slot)
    : ProcessorEditor (context, main, slot),
      panel (std::make_unique<ScriptedPluginComponent> (context, slot, 0))
{
    addAndMakeVisible (*panel);
    startTimer (timerIntervalMs);
}

ScriptedNHXComponent::~ScriptedNHXComponent()
{
    // timerCallback() uses the panel, so the timer must stop before the panel is destroyed.
    stopTimer();
    panel.reset();
}

void ScriptedNHXComponent::resized()
{
    if ((float) getWidth() < minimumWidthUnits * (float) getStyle().unitSize)
        return;

    ProcessorEditor::resized();
    panel->setBounds (0, getStyle().unitSize, getWidth(), getHeight());
}

int ScriptedNHXComponent::getPreferredWidth (int height)
{
    const int u = getStyle().unitSize;
    const auto processor = getContext().getRack().getModule (getSlot());

    if (processor == nullptr)
        return emptySlotWidthUnits * u;

    // Multiplying before halving keeps the odd half unit: an answer of 9 with a unit of 24 gives
    // 108, not 96.
    return processor->getEditorWidth (height) * u / 2;
}

void ScriptedNHXComponent::update()
{
    panel->update();
}

void ScriptedNHXComponent::timerCallback()
{
    panel->update();
}

void ScriptedNHXComponent::programChanged()
{
}
