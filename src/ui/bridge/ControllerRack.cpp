#include "ui/bridge/ControllerRack.h"

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"

static_assert (UiContext::numRackSlots == TarvexPlayer::numRackSlots);

ControllerRack::ControllerRack (CorvellaInterface& controllerToUse)
    : controller (controllerToUse)
{
}

SlotEditorHolder* ControllerRack::getSlot (int slot)
{
    auto* player = controller.getPlayer();

    if (player == nullptr || slot < 0 || slot >= TarvexPlayer::numRackSlots)
        return nullptr;

    return &player->getRackSlot (slot);
}

juce::String ControllerRack::getPatchDescription()
{
    return controller.getPatchDescription();
}

void ControllerRack::setPatchDescription (const juce::String& text)
{
    controller.setPatchDescription (text);
}

void ControllerRack::showModuleWindow (int slot)
{
    auto* player = controller.getPlayer();

    if (player != nullptr && slot >= 0 && slot < TarvexPlayer::numRackSlots)
        player->getRackSlot (slot).showEditor (nullptr);
}

juce::String ControllerRack::loadModule (int slot, const juce::String& displayName)
{
    return controller.loadModuleIntoSlot (slot, displayName, {});
}
