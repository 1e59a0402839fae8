#pragma once

// One knob of a module-drawn editor: the parameter's name (underscores shown as blanks) at the
// top, its text under it and the program's knob below, over the parameter's range. Turning the
// knob sets the parameter and shows its new text. Keeps a counted reference to the module, so a
// module taken out of its slot lives until the editor's widgets go.
//
// Layout, W the width: name (0, 0.05 W, W, W/4), text (0, 0.16 W, W, W/4), knob
// (0.2 W, 0.4 W, 0.6 W, 0.6 W), each truncated.
//
// Message thread only.

#include "model/VSTHostProcessor.h"
#include "ui/toolkit/CorvComponent.h"

#include <memory>

class ScriptedKnobComponent : public CorvComponent,
                              public juce::Slider::Listener
{
public:
    static constexpr juce::uint32 textColour = 0xffd3d3d3;

    /** The style must outlive the knob; the module may be null (an empty knob). */
    ScriptedKnobComponent (UiStyle& style, VSTHostProcessor::Ptr processor, int parameterIndex);
    ~ScriptedKnobComponent() override;

    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;

    juce::Slider& getKnob() const noexcept { return *knob; }
    juce::Label& getNameLabel() const noexcept { return *nameLabel; }
    juce::Label& getValueLabel() const noexcept { return *valueLabel; }

private:
    const VSTHostProcessor::Ptr processor;
    const int parameterIndex;
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::Label> valueLabel;
    std::unique_ptr<juce::Slider> knob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedKnobComponent)
};
