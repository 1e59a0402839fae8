#include "ui/editors/ParameterTextLabel.h"

ParameterTextLabel::ParameterTextLabel (UiStyle& style, VSTHostProcessor::Ptr processorToUse, int indexToUse)
    : ParameterWidget (style, std::move (processorToUse), indexToUse),
      text (getProcessor().getParameterText (getIndex()))
{
}

ParameterTextLabel::~ParameterTextLabel() = default;

void ParameterTextLabel::update()
{
    auto latest = getProcessor().getParameterText (getIndex());

    if (latest == text)
        return;

    text = std::move (latest);
    repaint();
}

void ParameterTextLabel::refreshValue()
{
    update();
}

void ParameterTextLabel::paint (juce::Graphics& g)
{
    CorvComponent::paint (g);
    g.setColour (juce::Colour (textColour));
    g.drawFittedText (text, getLocalBounds().reduced (textInset), juce::Justification::left, maxLines);
}
