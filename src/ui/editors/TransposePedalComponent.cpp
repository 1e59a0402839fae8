/*
 * Makes the shared MachinePedalComponent a transpose pedal by handing it the slot's
 * TransposeSettings.
 */
#include "ui/editors/TransposePedalComponent.h"

#include "ui/bridge/TransposeSettings.h"

TransposePedalComponent::TransposePedalComponent (UiContext& context, int slot)
    : MachinePedalComponent (context, std::make_unique<TransposeSettings> (context, slot))
{
}
