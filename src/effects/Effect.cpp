#include "effects/Effect.h"

namespace
{
constexpr int builtInEffectUniqueId = 4;
}

Effect::Effect (const juce::String& effectName, const juce::String& effectTypeName)
    : name (effectName), typeName (effectTypeName)
{
    layoutValue = effectLayoutValue;
}

Effect::~Effect() = default;

void Effect::fillPluginDescription (juce::PluginDescription& description)
{
    description.name = getName();
    description.descriptiveName = typeName;
    description.pluginFormatName = "Built-in";
    description.category = "Effects";
    description.manufacturerName = "Pelvanore";
    description.version = "1.0";
    description.fileOrIdentifier = name;
    description.lastFileModTime = juce::Time (2015, 1, 1, 1, 1, 0, 0, true); // 1 February 2015 01:01, local
    description.uniqueId = builtInEffectUniqueId;
    description.isInstrument = false;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
    description.hasSharedContainer = false;
}
