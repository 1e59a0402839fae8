#include "ui/editors/ParameterSlider.h"

namespace
{
/** The range a module that states none gets: 0 to 1 in steps of 0.01. */
constexpr double defaultMinimum = 0.0;
constexpr double defaultMaximum = 1.0;
constexpr double defaultStep = 0.01;

/** The parts of a cell, as fractions of its width. */
constexpr double nameTop = 0.05;
constexpr double valueTop = 0.16;
constexpr int labelHeightDivisor = 4;
constexpr double knobLeft = 0.2;
constexpr double knobTop = 0.4;
constexpr double knobSize = 0.6;

void styleLabel (juce::Label& label, juce::Justification justification)
{
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, juce::Colour (ParameterSlider::textColour));
}
} // namespace

ParameterSlider::ParameterSlider (UiStyle& style, VSTHostProcessor::Ptr processorToUse, int indexToUse)
    : ParameterWidget (style, std::move (processorToUse), indexToUse)
{
    auto& module = getProcessor();
    const int index = getIndex();

    valueLabel = addLabel (module.getParameterText (index), {}, labelFontName);
    styleLabel (*valueLabel, juce::Justification::centred);

    knob = addKnob (this, {});
    double minimum = defaultMinimum, maximum = defaultMaximum, step = defaultStep;
    bool discrete = false;
    module.getParameterRange (index, minimum, maximum, step, discrete);

    if (maximum > minimum)
        knob->setRange (minimum, maximum, step > 0.0 ? step : 0.0);
    else
        knob->setRange (defaultMinimum, defaultMaximum, defaultStep);

    knob->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (fillColour));
    knob->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (outlineColour));
    knob->setColour (juce::Slider::thumbColourId, juce::Colour (thumbColour));

    nameLabel = addLabel (displayName (module.getParameterName (index)), {}, labelFontName);
    styleLabel (*nameLabel, juce::Justification::centredTop);

    setInterceptsMouseClicks (false, true);
    refreshValue();
}

ParameterSlider::~ParameterSlider()
{
    knob->removeListener (this);
}

void ParameterSlider::refreshValue()
{
    knob->setValue (getProcessor().getParameter (getIndex()), juce::dontSendNotification);
    valueLabel->setText (getProcessor().getParameterText (getIndex()), juce::dontSendNotification);
}

void ParameterSlider::resized()
{
    const int w = getWidth();
    const int labelHeight = w / labelHeightDivisor;
    nameLabel->setBounds (0, (int) (nameTop * w), w, labelHeight);
    valueLabel->setBounds (0, (int) (valueTop * w), w, labelHeight);
    const int knobSide = (int) (knobSize * w);
    knob->setBounds ((int) (knobLeft * w), (int) (knobTop * w), knobSide, knobSide);
}

void ParameterSlider::sliderValueChanged (juce::Slider* slider)
{
    if (slider != knob.get())
        return;

    getProcessor().setParameter (getIndex(), knob->getValue());
    valueLabel->setText (getProcessor().getParameterText (getIndex()), juce::dontSendNotification);
}
