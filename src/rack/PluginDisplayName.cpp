#include "rack/PluginDisplayName.h"

juce::String pluginDisplayName (const juce::PluginDescription& description)
{
    const auto& format = description.pluginFormatName;
    const auto& name = description.name;

    if (const auto withIdentifier = pluginNameWithIdentifier (description);
        withIdentifier.isNotEmpty() && description.descriptiveName == withIdentifier)
        return withIdentifier;

    if (format == "VST")
        return name + " (VST)";

    if (format == "VST3")
        return name + " (VST3)";

    if (format == "AudioUnit")
        return name + " (AU)";

    if (format == "LV2")
        return name + " (LV2)";

    if (format == "SFZ")
        return name + " (SFZ)";

    if (format == "Built-in" && description.fileOrIdentifier.containsOnly ("0123456789_"))
        return name + " (" + description.fileOrIdentifier + ")";

    return name;
}

juce::String pluginNameWithIdentifier (const juce::PluginDescription& description)
{
    const auto& format = description.pluginFormatName;

    if (format == "LV2")
        return description.name + " (LV2 " + description.fileOrIdentifier + ")";

    if (format == "VST3")
        return description.name + " (VST3 " + description.fileOrIdentifier + " #"
               + juce::String::toHexString (description.uniqueId) + ")";

    return {};
}
