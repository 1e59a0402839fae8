#pragma once

// The base of the built-in effects: a stereo rack module (two inputs, two outputs) with a name
// ("VD1 Overdrive") and a type name ("Overdrive Pedal"), described to the module catalogue as a
// built-in effect that the module factory finds again by its name.
//
// Threads: as VSTHostProcessor.

#include "model/VSTHostProcessor.h"

class Effect : public VSTHostProcessor
{
public:
    Effect (const juce::String& effectName, const juce::String& effectTypeName);
    ~Effect() override;

    juce::String getName() override { return name; }
    juce::String getTypeName() override { return typeName; }
    int getNumInputChannels() override { return 2; }
    int getNumOutputChannels() override { return 2; }

    /** Name and file-or-identifier = the effect's name, descriptive name = its type name, format
        "Built-in", category "Effects", manufacturer "Pelvanore", version "1.0", unique id 4,
        two inputs and outputs, last modified 1 February 2015, 01:01 local time. */
    void fillPluginDescription (juce::PluginDescription& description) override;

    juce::String name;
    juce::String typeName;

private:
    JUCE_DECLARE_NON_COPYABLE (Effect)
};
