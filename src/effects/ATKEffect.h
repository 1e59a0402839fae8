#pragma once

// The base of the effects that run one filter unit per stereo channel (ATKMonoUnit): a left unit
// and an optional right unit (without one, the left unit's output serves both channels). It
// keeps the effect's state as a versioned list of float parameter values and mixes the units'
// output with the dry signal in processUnits().
//
// Threads: as VSTHostProcessor. processUnits() runs on the render thread and works in two
// stack arrays of ATKMonoUnit::maxBlockSamples floats; it never allocates.

#include "effects/ATKMonoUnit.h"
#include "effects/Effect.h"

#include <memory>

class ATKEffect : public Effect
{
public:
    ATKEffect (const juce::String& effectName, const juce::String& effectTypeName);
    ~ATKEffect() override;

    /** Appends the version (getStateVersion()) and then every parameter's value, each as a 32-bit
        float in the machine's byte order: 4 + 4 n bytes for n parameters. */
    void getState (juce::MemoryBlock& state) override;

    /** Applies a block written by getState(). A block is taken only when its first float rounds
        to getStateVersion() and it holds exactly one float per parameter (at least one); any
        other block is ignored and the parameters stay as they are. */
    void setState (const void* data, int sizeInBytes) override;

    /** Stores the sample rate and builds the units for it (buildUnits()). */
    void prepare (int newSampleRate, int blockSize) override;

    //==============================================================================
    /** The version written first into the state. */
    virtual int getStateVersion() = 0;

    /** Creates or rebuilds the units for a sample rate. By default it stores the rate and sets up
        the units that exist. */
    virtual void buildUnits (int newSampleRate);

    /** Runs the units and mixes: every channel is scaled by `dry` (0 clears it), then `wet` times
        the left unit's output is added to channel 0 and `wet` times the right unit's output to
        channel 1; channels from 2 up repeat channel 0. The units read the block before it is
        mixed. A block longer than ATKMonoUnit::maxBlockSamples is processed in pieces of that
        size. */
    virtual void processUnits (juce::AudioBuffer<float>& buffer, float dry, float wet);

protected:
    int sampleRate = 0;
    std::unique_ptr<ATKMonoUnit> leftUnit;
    std::unique_ptr<ATKMonoUnit> rightUnit;

private:
    JUCE_DECLARE_NON_COPYABLE (ATKEffect)
};
