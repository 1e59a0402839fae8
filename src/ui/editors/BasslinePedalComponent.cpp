/*
 * Hands the shared pedal base a BasslineSettings object for the machine in the slot.
 */
#include "ui/editors/BasslinePedalComponent.h"

#include "ui/bridge/BasslineSettings.h"

BasslinePedalComponent::BasslinePedalComponent (UiContext& context, int slot)
    : MachinePedalComponent (context, std::make_unique<BasslineSettings> (context, slot))
{
}
