#pragma once

// A numeric parameter in the parameter grid: a knob one cell wide over the parameter's range, with
// the parameter's name at the top of the cell and its value text under it. Every step of a drag
// goes to the module at once and the value text follows; a program change brings the knob and the
// text back without sending anything to the module.
//
// Message thread only.

#include "ui/editors/ParameterWidget.h"

#include <memory>

class ParameterSlider : public ParameterWidget,
                        public juce::Slider::Listener
{
public:
    static constexpr int widthInCells = 1;

    /** Text colour of both labels, and the knob's colours. */
    static constexpr juce::uint32 textColour = 0xffd3d3d3;    // juce::Colours::lightgrey
    static constexpr juce::uint32 fillColour = 0xff707070;    // the arc
    static constexpr juce::uint32 outlineColour = 0xff505050; // the track
    static constexpr juce::uint32 thumbColour = 0xff808080;   // juce::Colours::grey

    ParameterSlider (UiStyle& style, VSTHostProcessor::Ptr processor, int index);
    ~ParameterSlider() override;

    int getWidthInCells() const override { return widthInCells; }

    /** The knob and the value text show the module's value, without a change notification. */
    void refreshValue() override;

    /** In a cell w wide: the name at (0, 0.05w, w, w/4), the value at (0, 0.16w, w, w/4), the knob
        at (0.2w, 0.4w, 0.6w, 0.6w). */
    void resized() override;

    /** Sends the knob's value to the module, then shows the module's value text. */
    void sliderValueChanged (juce::Slider* slider) override;

    juce::Slider& getKnob() const noexcept { return *knob; }
    juce::Label& getNameLabel() const noexcept { return *nameLabel; }
    juce::Label& getValueLabel() const noexcept { return *valueLabel; }

private:
    std::unique_ptr<juce::Label> valueLabel;
    std::unique_ptr<juce::Slider> knob;
    std::unique_ptr<juce::Label> nameLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
