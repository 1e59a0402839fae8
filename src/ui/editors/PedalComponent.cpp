#include "ui/editors/PedalComponent.h"

#include "ui/bridge/SustainSettings.h"

PedalComponent::PedalComponent (UiContext& context, int slot)
    : MachinePedalComponent (context, std::make_unique<SustainSettings> (context, slot))
{
}
