#pragma once

// The editor of a scripted effect (a native module, or a built-in one on the same interface): one
// ScriptedPluginComponent for editor number 0 of its rack slot, refreshed by a 100 ms timer and
// by the rack's tick. It wants the width the module gives for the height (its "GetEditorWidth",
// in half units), or 6 units for an empty slot.
//
// Layout, u the unit size, s = u / 6: below 2.5 u of width nothing is placed; otherwise the
// program list as in ProcessorEditor and the panel at (0, u, W, H).
//
// Message thread only.

#include "ui/editors/ProcessorEditor.h"

#include <memory>

class ScriptedPluginComponent;

class ScriptedNHXComponent : public ProcessorEditor,
                             private juce::Timer
{
public:
    static constexpr int timerIntervalMs = 100;
    static constexpr int emptySlotWidthUnits = 6;
    static constexpr float minimumWidthUnits = 2.5f;

    /** The context and the main window must outlive the editor. */
    ScriptedNHXComponent (UiContext& context, MainWindow& main, int slot);
    ~ScriptedNHXComponent() override;

    void resized() override;
    int getPreferredWidth (int height) override;
    void update() override;
    void programChanged() override;

    ScriptedPluginComponent& getPanel() const noexcept { return *panel; }

    /** One tick of the timer; tests call it in place of the timer. */
    void timerCallback() override;

private:
    std::unique_ptr<ScriptedPluginComponent> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedNHXComponent)
};
