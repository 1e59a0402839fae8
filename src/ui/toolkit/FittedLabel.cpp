#include "ui/toolkit/FittedLabel.h"

#include "ui/toolkit/CorvLookAndFeel.h"

FittedLabel::FittedLabel (const juce::String& text)
    : juce::Label ({}, text)
{
}

juce::String FittedLabel::getTooltip()
{
    return fit.isCut() ? getText() : juce::Label::getTooltip();
}

bool FittedLabel::hitTest (int x, int y)
{
    return fit.isCut() || juce::Label::hitTest (x, y);
}

void FittedLabel::resized()
{
    juce::Label::resized();
    prepare();
}

void FittedLabel::textWasChanged()
{
    prepare();
    repaint();
}

void FittedLabel::prepare()
{
    const auto font = CorvLookAndFeel::labelFontFor (*this);
    preparedFace = getFont().getTypefaceName();
    fit = TextFit (getText(), font, getLocalBounds().toFloat(), getJustificationType(), CorvLookAndFeel::labelMaxLines);
}

void FittedLabel::paint (juce::Graphics& g)
{
    // A label has no notice of a new font: a face other than the one laid out is laid out anew.
    if (getFont().getTypefaceName() != preparedFace)
        prepare();

    g.fillAll (findColour (juce::Label::backgroundColourId));
    g.setColour (findColour (juce::Label::textColourId));
    fit.draw (g);
}
