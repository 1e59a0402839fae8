#include "ui/main/HelpRackComponent.h"

#include "ui/main/ControlPanelSection.h"
#include "ui/main/TopRightComponent.h"
#include "ui/toolkit/UiStyle.h"

HelpRackComponent::HelpRackComponent (const UiContext& context)
    : SectionComponent (context.getStyle(), context.getStyle().palette[(size_t) UiStyle::baseColourIndex], {},
                        juce::Colour (TopRightComponent::sideAreaGround), sectionHeaderFactor)
{
    hintBox = std::make_unique<TooltipComponent> (context);
    addAndMakeVisible (*hintBox);
    hintBox->repaint();
}

HelpRackComponent::~HelpRackComponent() = default;

void HelpRackComponent::resized()
{
    SectionComponent::resized();
    const int u = getStyle().unitSize;
    hintBox->setBounds (u / 2, 0, getWidth() - u, getHeight());
}

void HelpRackComponent::update()
{
    hintBox->update();
}
