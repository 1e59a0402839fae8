#pragma once

// A text parameter in the parameter grid: a read-only panel two cells wide showing the module's
// text for the parameter in light grey, fitted into up to six lines. The text is read from the
// module when the panel is built and at each update() of the main window's tick (repainting only
// when it changed); paint() draws the text read last.
//
// Message thread only.

#include "ui/editors/ParameterWidget.h"

class ParameterTextLabel : public ParameterWidget,
                           public juce::TextEditor::Listener
{
public:
    static constexpr int widthInCells = 2;
    static constexpr int textInset = 6;
    static constexpr int maxLines = 6;
    static constexpr juce::uint32 textColour = 0xffd3d3d3; // juce::Colours::lightgrey

    ParameterTextLabel (UiStyle& style, VSTHostProcessor::Ptr processor, int index);
    ~ParameterTextLabel() override;

    int getWidthInCells() const override { return widthInCells; }

    /** Reads the module's text again; repaints when it changed. */
    void update() override;
    void refreshValue() override;

    void paint (juce::Graphics& g) override;

    const juce::String& getText() const noexcept { return text; }

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterTextLabel)
};
