#include "ui/main/TopRightComponent.h"

#include "ui/main/ControlPanelSection.h"
#include "ui/toolkit/UiStyle.h"

namespace
{
constexpr float cpuLabelInset = 6.3f;
constexpr float cpuDisplayInset = 2.9f;
constexpr float cpuDisplayWidth = 2.5f;
constexpr int cpuLabelUnits = 3;
} // namespace

TopRightComponent::TopRightComponent (const UiContext& context)
    : SectionComponent (context.getStyle(), context.getStyle().palette[(size_t) UiStyle::baseColourIndex], {},
                        juce::Colour (sideAreaGround), sectionHeaderFactor)
{
    setOpaque (true);
    cpuLabel = addLabel ("CPU", {});
    cpuLabel->setJustificationType (juce::Justification::centredRight);

    cpu = std::make_unique<CPUComponent> (context.getStyle(), context.getHost());
    addAndMakeVisible (*cpu);
}

TopRightComponent::~TopRightComponent() = default;

void TopRightComponent::update()
{
    cpu->update();
}

void TopRightComponent::resized()
{
    layoutContent();
}

void TopRightComponent::layoutContent()
{
    const int w = getWidth();
    const int u = getStyle().unitSize;
    const int s = u / 6;
    const float unit = (float) u;

    cpuLabel->setBounds ((int) ((float) w - cpuLabelInset * unit), u + 2 * s, cpuLabelUnits * u, u);
    cpu->setBounds ((int) ((float) w - cpuDisplayInset * unit), u + 2 * s, (int) (cpuDisplayWidth * unit), u);
}
