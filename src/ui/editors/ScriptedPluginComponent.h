#pragma once

// One panel of a module-drawn editor: the widgets the module's "CreateEditor" entry lays out for
// one editor number (labels, ScriptedKnobComponent knobs, ScriptedMeterComponent meters,
// ScriptedSliderComponent sliders, nested panels of other editor numbers) and the shapes its
// "Paint" entry draws behind them. The module's records are read by EditorCommandReader, which
// refuses what breaks their limits; nested panels are followed to at most maxNestingDepth levels,
// so a module naming a panel inside itself cannot recurse for ever.
//
// Every layout (resized()) deletes the children and builds them again from the module of the rack
// slot (fetched afresh) with places in half units (u / 2), and reads its drawing; update() (the
// editor's timer and the rack's tick) refreshes the meters, sliders and nested panels and reads
// the drawing again, repainting when it changed. paint() only draws the shapes last read, with
// W x H the panel: code 11 fills (x W/100, y H/100, w W/100, h H/100) in 0xff202020, code 13 draws
// a one-pixel orange line from (x1 W/100, (1 - y1/100) H) to (x2 W/100, (1 - y2/100) H).
//
// Message thread only; the module's entries are called on it.

#include "model/EditorCommandReader.h"
#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvComponent.h"

#include <map>
#include <memory>
#include <vector>

class ScriptedPluginComponent : public CorvComponent
{
public:
    static constexpr int maxNestingDepth = 4;
    static constexpr juce::uint32 rectangleColour = 0xff202020;
    static constexpr juce::uint32 lineColour = 0xffffa500;

    /** The panel of editor number editorNumber of the module in the rack slot; depth counts the
        panels it lies in. The context must outlive the panel. */
    ScriptedPluginComponent (UiContext& context, int slot, int editorNumber, int depth = 0);
    ~ScriptedPluginComponent() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void update() override;

    /** Every generated child with its parameter or editor number (-1 for labels). */
    const std::map<juce::Component*, int>& getWidgets() const noexcept { return widgets; }

    int getEditorNumber() const noexcept { return editorNumber; }

private:
    void clearWidgets();
    void addWidget (std::unique_ptr<juce::Component> widget, int number, juce::Rectangle<int> bounds);
    bool readDrawing();

    UiContext& context;
    const int slot;
    const int editorNumber;
    const int depth;
    CustomEditorCommands commands;
    std::vector<std::unique_ptr<juce::Component>> children;
    std::map<juce::Component*, int> widgets;
    std::vector<EditorShapeCommand> shapes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedPluginComponent)
};
