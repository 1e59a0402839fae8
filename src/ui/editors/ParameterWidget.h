#pragma once

// One parameter of a module in its parameter grid (VSTEditorViewport): the base of the knob
// (ParameterSlider), the text panel (ParameterTextLabel) and the file field (ParameterFileBrowser).
// A widget is a whole number of the grid's square cells wide, keeps a counted reference to its
// module and reaches it only through the module's parameter calls. It paints no ground of its own.
//
// Message thread only.

#include "model/VSTHostProcessor.h"
#include "ui/toolkit/CorvComponent.h"

class ParameterWidget : public CorvComponent
{
public:
    /** The widget of parameter `index` of the module, which it keeps alive. */
    ParameterWidget (UiStyle& style, VSTHostProcessor::Ptr processor, int index);
    ~ParameterWidget() override;

    /** How many grid cells wide the widget is. */
    virtual int getWidthInCells() const = 0;

    /** Brings the widget back in line with the module after its program changed; nothing by
        default. */
    virtual void refreshValue();

    /** The module's parameter name as a label shows it: each '_' a blank. */
    static juce::String displayName (const juce::String& parameterName);

    VSTHostProcessor& getProcessor() const noexcept { return *processor; }
    int getIndex() const noexcept { return index; }

private:
    const VSTHostProcessor::Ptr processor;
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterWidget)
};
