#pragma once

// The meter a scripted effect's editor shows for one of its module's parameters: one bar (channel 0)
// at the parameter's value, orange (palette entry fullColourIndex) at 1 or more and a dark blue
// (palette entry colourIndex at two thirds) below. It keeps a counted reference to the module the
// rack slot held when it was built, so it reads a living module however the slot changes.
//
// Message thread only: the parameter is read as the module offers it to the message thread.

#include "model/VSTHostProcessor.h"
#include "ui/bridge/UiContext.h"
#include "ui/editors/CorvMeterComponent.h"

class ScriptedMeterComponent : public CorvMeterComponent
{
public:
    static constexpr int fullColourIndex = 8;
    static constexpr int colourIndex = 4;
    static constexpr int secondChannelColourIndex = 1;

    /** The colour of a scripted meter's bar: channel 0 at a level of 1 or more palette entry
        fullColourIndex, below it entry colourIndex at two thirds; channel 1 entry
        secondChannelColourIndex at two thirds. */
    static juce::Colour barColour (const UiStyle& style, int channel, float level);

    /** The module of the rack slot and the index of the parameter shown; the caller sets the
        tooltip. */
    ScriptedMeterComponent (UiContext& context, int slot, int parameterIndex);
    ~ScriptedMeterComponent() override;

    VSTHostProcessor* getProcessor() const noexcept { return processor.get(); }

protected:
    /** Channel 0: the parameter's value (0 without a module or for an index it does not have);
        channel 1: 0. */
    float getValue (int channel) override;
    juce::Colour getColour (int channel, float level) override;

private:
    VSTHostProcessor::Ptr processor;
    const int parameterIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedMeterComponent)
};
