#include "ui/main/CorvSlider.h"

const juce::Colour CorvSlider::trackColour { 0xff242424 };
const juce::Colour CorvSlider::thumbColour { juce::Colours::grey };

CorvSlider::CorvSlider (CorvComponent& owner, juce::Slider::Listener* listener, const juce::String& tooltip,
                        double minimum, double maximum)
    : CorvComponent (owner.getStyle())
{
    slider.setRange (minimum, maximum, 1.0);
    slider.setScrollWheelEnabled (false);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRepaintsOnMouseActivity (false);
    addAndMakeVisible (slider);

    if (listener != nullptr)
        slider.addListener (listener);

    slider.setTooltip (tooltip);
    slider.setColour (juce::Slider::backgroundColourId, trackColour);
    slider.setColour (juce::Slider::thumbColourId, thumbColour);

    owner.addAndMakeVisible (*this);
}

CorvSlider::~CorvSlider() = default;

void CorvSlider::resized()
{
    slider.setBounds (getLocalBounds());
}
