#include "ui/bridge/ControllerRack.h"

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"

ControllerRack::ControllerRack (CorvellaInterface& controllerToUse)
    : controller (controllerToUse)
{
}

SlotEditorHolder* ControllerRack::getSlot (int slot)
{
    auto* player = controller.getPlayer();

    if (player == nullptr || slot < 0 || slot >= numRackSlots)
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

void ControllerRack::showModuleWindow (int slot, SlotEditorWindowFactory* factory)
{
    auto* player = controller.getPlayer();

    if (player != nullptr && slot >= 0 && slot < numRackSlots)
        player->getRackSlot (slot).showEditor (factory);
}

juce::String ControllerRack::loadModule (int slot, const juce::String& displayName)
{
    const auto error = controller.loadModuleIntoSlot (slot, displayName, {});

    if (error.isEmpty() || displayName.isEmpty())
        return error;

    // The loader's reason alone does not say which module it was about ("Unable to locate plugin
    // with the requested URI").
    const auto text = "Could not load " + displayName + ": " + error;
    controller.writeLog ("Warning: " + text);
    return text;
}

UiContext::Rack::Preparation ControllerRack::getPreparation()
{
    // As the slot loader prepares a module (TarvexEngine::prepareModule): the engine's rate, the
    // longest block the player hands a module.
    auto* engine = controller.getEngine();
    const int rate = engine != nullptr ? engine->sampleRate.load() : 0;
    return { rate, rate > 0 ? TarvexPlayer::maxBlockSamples : 0 };
}

bool ControllerRack::replaceModule (int slot, VSTHostProcessor::Ptr module)
{
    auto* player = controller.getPlayer();

    if (module == nullptr || player == nullptr || slot < 0 || slot >= numProcessedSlots)
        return false;

    return player->getRackSlot (slot).setInstance (std::move (module), 0) != nullptr;
}
