#include "ui/bridge/SlotModuleNames.h"

#include "rack/ModuleCatalogue.h"
#include "rack/PluginDisplayName.h"
#include "rack/RackSlots.h"

static_assert (SlotModuleNames::numChosenSlots == RackSlots::numProcessedSlots);

namespace
{
constexpr int bassLineSlot = 0;
constexpr int stompSlot = 7;
constexpr int ampOnlySlot = 8;
} // namespace

namespace SlotModuleNames
{
bool isListedIn (const juce::String& name, int slot)
{
    if (name == "Direct")
        return slot == ampOnlySlot;

    if (name == "Varu Dorezizoz" || name == "Duzu Razedava ZA")
        return slot == stompSlot;

    if (name == "Bassline only")
        return slot == bassLineSlot;

    return true;
}

juce::StringArray listedIn (const UiContext& context, int slot)
{
    juce::StringArray names;

    if (slot < 0 || slot >= numChosenSlots)
        return names;

    for (const auto& description : context.getCatalogue().getList (RackSlots::listOfSlot (slot)).getTypes())
        if (isListedIn (description.name, slot))
            names.add (pluginDisplayName (description));

    return names;
}

juce::String ofModuleIn (UiContext::Rack& rack, int slot)
{
    const auto module = rack.getModule (slot);

    if (module == nullptr)
        return {};

    juce::PluginDescription description;
    module->fillPluginDescription (description);
    return pluginDisplayName (description);
}
} // namespace SlotModuleNames
