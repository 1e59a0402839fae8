#include "ui/main/LogoComponent.h"

#include "ui/toolkit/UiStyle.h"

LogoComponent::LogoComponent (const UiContext& context, const juce::String& version)
    : CorvComponent (context.getStyle()),
      versionText (context.getHost().makeVersionText (version))
{
    setInterceptsMouseClicks (false, false);
    logoLabel = addLabel (context.getHost().getProductName().toUpperCase() + " " + versionText, {}, "logo");
    logoLabel->setJustificationType (juce::Justification::centred);
    logoLabel->setColour (juce::Label::textColourId, juce::Colours::lightgrey);
}

LogoComponent::~LogoComponent() = default;

void LogoComponent::resized()
{
    logoLabel->setBounds (getLocalBounds());
}
