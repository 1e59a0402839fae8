/*
 * Ties a knob and two labels to one parameter of a module. The constructor copies the parameter's
 * name, text, range and value into the widgets; after that sliderValueChanged() carries the knob's
 * value to the module and brings the new text back. Without a module the widgets are still built,
 * so resized() needs no special case.
 */
#include "ui/editors/ScriptedKnobComponent.h"

#include "ui/toolkit/UiStyle.h"

namespace
{
// Fractions of the width, for vertical places too, so the height plays no part. At 100 pixels wide
// the name starts at y 5, the text at y 16 and a 60 pixel knob at (20, 40).
constexpr float scriptedKnobNameTop = 0.05f;
constexpr float scriptedKnobTextTop = 0.16f;
constexpr float scriptedKnobLabelHeight = 0.25f;
constexpr float scriptedKnobLeft = 0.2f;
constexpr float scriptedKnobTop = 0.4f;
constexpr float scriptedKnobSide = 0.6f;
} // namespace

ScriptedKnobComponent::ScriptedKnobComponent (UiStyle& styleToUse, VSTHostProcessor::Ptr processorToUse,
                                              int parameterIndexToUse)
    : CorvComponent (styleToUse),
      processor (std::move (processorToUse)),
      parameterIndex (parameterIndexToUse)
{
    const auto name = processor != nullptr ? processor->getParameterName (parameterIndex) : juce::String();
    nameLabel = addLabel (name.replace ("_", " "), {}, labelFontName);
    nameLabel->setJustificationType (juce::Justification::centredTop);
    nameLabel->setColour (juce::Label::textColourId, juce::Colour (textColour));

    valueLabel = addLabel (processor != nullptr ? processor->getParameterText (parameterIndex) : juce::String(), {},
                           labelFontName);
    valueLabel->setJustificationType (juce::Justification::centred);
    valueLabel->setColour (juce::Label::textColourId, juce::Colour (textColour));

    knob = addKnob (this, {});

    if (processor != nullptr)
    {
        double minimum = 0.0, maximum = 1.0, step = 0.01;
        bool discrete = false;
        processor->getParameterRange (parameterIndex, minimum, maximum, step, discrete);

        // An empty or reversed range is not passed on, and the knob then keeps the range it was
        // made with. A negative step becomes 0, which a JUCE slider takes as no snapping.
        if (maximum > minimum)
            knob->setRange (minimum, maximum, step > 0.0 ? step : 0.0);

        // Set after the range, because the slider limits a value to the range it has at that
        // moment. Listeners are told later from the message loop, not inside this constructor.
        knob->setValue (processor->getParameter (parameterIndex), juce::sendNotificationAsync);
    }
}

ScriptedKnobComponent::~ScriptedKnobComponent()
{
    knob->removeListener (this);
}

void ScriptedKnobComponent::resized()
{
    const auto w = (float) getWidth();
    nameLabel->setBounds (0, (int) (scriptedKnobNameTop * w), getWidth(), (int) (scriptedKnobLabelHeight * w));
    valueLabel->setBounds (0, (int) (scriptedKnobTextTop * w), getWidth(), (int) (scriptedKnobLabelHeight * w));
    knob->setBounds ((int) (scriptedKnobLeft * w), (int) (scriptedKnobTop * w), (int) (scriptedKnobSide * w),
                     (int) (scriptedKnobSide * w));
}

void ScriptedKnobComponent::sliderValueChanged (juce::Slider*)
{
    if (processor == nullptr)
        return;

    processor->setParameter (parameterIndex, knob->getValue());
    // Read after the set, so that the label shows the module's text for the new value.
    valueLabel->setText (processor->getParameterText (parameterIndex), juce::dontSendNotification);
}
