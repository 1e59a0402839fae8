/*
 * Stores a built-in instrument's name and type name and writes them, with fixed catalogue values,
 * into a plugin description; fields it does not set keep what the caller had.
 */
#include "instruments/Synth.h"

Synth::Synth (const juce::String& synthName, const juce::String& synthTypeName)
    : name (synthName),
      typeName (synthTypeName)
{
}

Synth::~Synth() = default;

void Synth::fillPluginDescription (juce::PluginDescription& description)
{
    description.name = name;
    description.descriptiveName = typeName;
    description.pluginFormatName = "Built-in";
    description.category = "Synths";
    description.manufacturerName = "Pelvanore";
    description.version = "1.0";
    description.fileOrIdentifier = name;
    // juce::Time counts months from 0, so the second argument, 1, is February.
    description.lastFileModTime = juce::Time (2016, 1, 1, 1, 1, 0, 0, true); // 1 February 2016 01:01, local
    description.uniqueId = 0;
    description.isInstrument = true;
    description.numInputChannels = 0;
    description.numOutputChannels = 2;
    description.hasSharedContainer = false;
}
