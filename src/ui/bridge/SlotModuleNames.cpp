#include "ui/bridge/SlotModuleNames.h"

#include "model/RackSlot.h"
#include "rack/ModuleCatalogue.h"
#include "rack/PluginDisplayName.h"
#include "rack/RackSlots.h"

namespace SlotModuleNames
{
bool isListedIn (const juce::String& name, int slot)
{
    return RackSlots::offers (slot, name);
}

juce::StringArray listedIn (const UiContext& context, int slot)
{
    juce::StringArray names;

    if (slot < 0 || slot >= numProcessedSlots)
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

juce::String titleOf (VSTHostProcessor& module)
{
    juce::PluginDescription description;
    module.fillPluginDescription (description);

    if (const auto withIdentifier = pluginNameWithIdentifier (description);
        withIdentifier.isNotEmpty() && description.descriptiveName == withIdentifier)
        return withIdentifier;

    return module.getName();
}
} // namespace SlotModuleNames
