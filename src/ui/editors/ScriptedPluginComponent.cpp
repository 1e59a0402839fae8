/*
 * Turns a module's command records into child widgets and background shapes. One buffer serves
 * both calls to the module: it is emptied, filled by the module, decoded by EditorCommandReader
 * and emptied again. resized() rebuilds everything, while update() keeps the widgets and only
 * refreshes them and compares the drawing. The vector owns the widgets and the map holds raw
 * pointers to the same objects, so the two are filled and cleared together.
 */
#include "ui/editors/ScriptedPluginComponent.h"

#include "ui/editors/ScriptedKnobComponent.h"
#include "ui/editors/ScriptedMeterComponent.h"
#include "ui/editors/ScriptedSliderComponent.h"
#include "ui/toolkit/UiStyle.h"

#include <algorithm>

namespace
{
constexpr int halfUnitsPerUnit = 2;
constexpr float percent = 100.0f;
const juce::String scriptedMeterTooltip { "Output" };
} // namespace

ScriptedPluginComponent::ScriptedPluginComponent (UiContext& contextToUse, int slotToUse, int editorNumberToUse,
                                                  int depthToUse)
    : CorvComponent (contextToUse.getStyle()),
      context (contextToUse),
      slot (slotToUse),
      editorNumber (editorNumberToUse),
      depth (depthToUse)
{
}

ScriptedPluginComponent::~ScriptedPluginComponent()
{
    clearWidgets();
}

// The widgets are detached and the map's raw pointers dropped before the vector destroys the
// objects, so no pointer outlives its widget.
void ScriptedPluginComponent::clearWidgets()
{
    removeAllChildren();
    widgets.clear();
    children.clear();
}

void ScriptedPluginComponent::addWidget (std::unique_ptr<juce::Component> widget, int number,
                                         juce::Rectangle<int> bounds)
{
    addAndMakeVisible (*widget);
    // The raw pointer has to be taken before the move below, which leaves widget null.
    widgets[widget.get()] = number;
    // A change of size calls the widget's resized(). For a nested panel that builds its own
    // widgets in turn, so the whole tree is laid out from the outermost panel.
    widget->setBounds (bounds);
    children.push_back (std::move (widget));
}

void ScriptedPluginComponent::resized()
{
    // The old widgets and shapes go before the module is asked, so an empty slot or a refused
    // editor leaves a blank panel, not a stale one.
    clearWidgets();
    commands.length = 0;
    shapes.clear();

    const auto processor = context.getRack().getModule (slot);

    if (processor == nullptr || ! processor->createCustomEditor (editorNumber, &commands))
    {
        commands.length = 0;
        repaint();
        return;
    }

    const auto layout = EditorCommandReader::readLayout (commands);
    commands.length = 0;

    auto& style = getStyle();
    // Integer division drops an odd pixel: a unit of 25 gives h = 12, and a command at x 3 lands
    // at pixel 36.
    const int h = style.unitSize / halfUnitsPerUnit;

    for (const auto& command : layout)
    {
        const juce::Rectangle<int> bounds (command.x * h, command.y * h, command.width * h, command.height * h);
        using Kind = EditorWidgetCommand::Kind;

        switch (command.kind)
        {
            case Kind::label:
                addWidget (addLabel (command.text, {}, labelFontName), -1, bounds);
                break;

            case Kind::knob:
                addWidget (std::make_unique<ScriptedKnobComponent> (style, processor, command.index), command.index,
                           bounds);
                break;

            case Kind::meter:
            {
                auto meter = std::make_unique<ScriptedMeterComponent> (context, slot, command.index);
                meter->setTooltip (scriptedMeterTooltip);
                addWidget (std::move (meter), command.index, bounds);
                break;
            }

            case Kind::slider:
                addWidget (
                    std::make_unique<ScriptedSliderComponent> (style, processor, command.index, command.meterIndex),
                    command.index, bounds);
                break;

            case Kind::nestedPanel:
                // The outermost panel has depth 0 by default, so with a limit of 4 panels exist at
                // depths 0 to 3, and a nested panel named at depth 3 is skipped.
                if (depth + 1 < maxNestingDepth)
                    addWidget (std::make_unique<ScriptedPluginComponent> (context, slot, command.index, depth + 1),
                               command.index, bounds);
                break;
        }
    }

    // The result is not needed here, since the new widgets call for a repaint whether or not the
    // shapes changed.
    readDrawing();
    repaint();
}

// Returns true when the shapes differ from those held. A missing module or a refused call gives an
// empty list, which removes an earlier drawing and counts as a change just once.
bool ScriptedPluginComponent::readDrawing()
{
    commands.length = 0;
    std::vector<EditorShapeCommand> drawn;

    if (const auto processor = context.getRack().getModule (slot))
        if (processor->paintCustomEditor (editorNumber, &commands))
            drawn = EditorCommandReader::readDrawing (commands);

    commands.length = 0;

    const auto same = [] (const EditorShapeCommand& a, const EditorShapeCommand& b) {
        return a.kind == b.kind && std::equal (std::begin (a.values), std::end (a.values), std::begin (b.values));
    };

    // Both ends of both lists are given, so lists of different length count as different and
    // neither is read past its end.
    if (std::equal (drawn.begin(), drawn.end(), shapes.begin(), shapes.end(), same))
        return false;

    shapes = std::move (drawn);
    return true;
}

void ScriptedPluginComponent::update()
{
    for (const auto& [child, number] : widgets)
    {
        juce::ignoreUnused (number);

        if (auto* slider = dynamic_cast<ScriptedSliderComponent*> (child))
            slider->update();
        else if (auto* meter = dynamic_cast<ScriptedMeterComponent*> (child))
            meter->update();
        else if (auto* panel = dynamic_cast<ScriptedPluginComponent*> (child))
            panel->update();
    }

    if (readDrawing())
        repaint();
}

void ScriptedPluginComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    for (const auto& shape : shapes)
    {
        const auto* v = shape.values;

        if (shape.kind == EditorShapeCommand::Kind::filledRectangle)
        {
            g.setColour (juce::Colour (rectangleColour));
            g.fillRect ((float) v[0] * w / percent, (float) v[1] * h / percent, (float) v[2] * w / percent,
                        (float) v[3] * h / percent);
        }
        else
        {
            g.setColour (juce::Colour (lineColour));
            // A line's y counts up from the bottom, a rectangle's down from the top. In a panel
            // 200 high, a y of 25 puts a line's end at 150 but a rectangle's top edge at 50.
            g.drawLine ((float) v[0] * w / percent, (1.0f - (float) v[1] / percent) * h, (float) v[2] * w / percent,
                        (1.0f - (float) v[3] / percent) * h, 1.0f);
        }
    }
}
