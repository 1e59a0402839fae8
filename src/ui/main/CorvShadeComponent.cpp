#include "ui/main/CorvShadeComponent.h"

CorvShadeComponent::CorvShadeComponent (MainWindow& mainWindow)
    : main (mainWindow)
{
}

void CorvShadeComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (opacity));
}

void CorvShadeComponent::mouseDown (const juce::MouseEvent&)
{
    if (closeOnClick)
        main.closeDialog();
}
