#pragma once

// The base of the built-in instruments that sit in the rack's instrument slot: a rack module with
// no audio inputs of its own and two outputs, a name and a type name, described to the module
// catalogue as a built-in synth. It also tells the player which audio to feed into the
// instrument slot (getInputSource()).
//
// Threads: as VSTHostProcessor; getInputSource() is read by the player on the render thread.

#include "model/VSTHostProcessor.h"

class Synth : public VSTHostProcessor
{
public:
    /** The audio the player routes into the instrument slot. */
    enum InputSource
    {
        silenceInput = 0,
        instrumentInput = 1,     // the played instrument's own input, after the input gain
        instrumentChainInput = 2 // the output of the guitar (amp) chain
    };

    Synth (const juce::String& synthName, const juce::String& synthTypeName);
    ~Synth() override;

    juce::String getName() override { return name; }
    juce::String getTypeName() override { return typeName; }
    int getNumInputChannels() override { return 0; }
    int getNumOutputChannels() override { return 2; }

    /** Name and file-or-identifier = the synth's name, descriptive name = its type name, format
        "Built-in", category "Synths", manufacturer "Pelvanore", version "1.0", unique id 0, an
        instrument with no inputs and two outputs, last modified 1 February 2016, 01:01 local
        time. The last-information-update time is left as it was. */
    void fillPluginDescription (juce::PluginDescription& description) override;

    /** One of InputSource; silence unless a synth asks for more. */
    virtual int getInputSource() { return silenceInput; }

    juce::String name;
    juce::String typeName;

private:
    JUCE_DECLARE_NON_COPYABLE (Synth)
};
