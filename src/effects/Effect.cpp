/*
 * Keeps the two names a built-in effect is constructed with and fills in its catalogue
 * description. Apart from those names, the fields get the same values for each effect.
 */
#include "effects/Effect.h"

namespace
{
// Shared by the built-in effects, so this id cannot tell two of them apart.
constexpr int builtInEffectUniqueId = 4;
}

Effect::Effect (const juce::String& effectName, const juce::String& effectTypeName)
    : name (effectName),
      typeName (effectTypeName)
{
    layoutValue = builtInEditorLayoutValue;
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
    description.lastFileModTime = builtInModuleTime();
    description.uniqueId = builtInEffectUniqueId;
    description.isInstrument = false;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
    description.hasSharedContainer = false;
}
