#pragma once

// The base of the effects that run one filter unit per stereo channel (ATKMonoUnit): a left unit
// and an optional right unit (without one, the left unit's output serves both channels), and
// any further units an effect runs itself. It keeps the effect's state as a versioned list of
// float parameter values and mixes the units' output with the dry signal in processUnits().
//
// The units of one build form one UnitSet, built and set up for a rate on the message thread
// (prepare(), buildUnits()) and published through a RealtimeSwap: a block takes its own
// reference to the set it runs, and a set that is replaced is released on the message thread,
// at once or by releaseRetired() once the block that held it is over. The render thread never
// builds, sets up or frees a unit.
//
// Threads: as VSTHostProcessor. processUnits() runs on the render thread and works in two stack
// arrays of ATKMonoUnit::maxBlockSamples floats; it never allocates.

#include "effects/ATKMonoUnit.h"
#include "effects/Effect.h"
#include "model/RealtimeSwap.h"

#include <memory>
#include <vector>

class ATKEffect : public Effect
{
public:
    /** The units one build made for one rate; published, used and released together. */
    class UnitSet : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<UnitSet>;

        static constexpr int leftUnit = 0;
        static constexpr int rightUnit = 1;

        /** The unit at a place of the set; null when the set has none there. */
        ATKMonoUnit* getUnit (int index) const noexcept;

        std::vector<std::unique_ptr<ATKMonoUnit>> units;
    };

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

    /** Destroys replaced unit sets that no block holds any more. Message thread. */
    void releaseRetired() override;

    //==============================================================================
    /** The version written first into the state. */
    virtual int getStateVersion() = 0;

    /** Builds the units for a sample rate and publishes them. By default: stores the rate, makes
        a new set of getNumUnits() places with makeUnit(), sets every unit up for the rate and
        publishes the set. Message thread. */
    virtual void buildUnits (int newSampleRate);

    /** A new unit for place `index` of a set (UnitSet::leftUnit, UnitSet::rightUnit, further places
        the effect's own), or null for none there. None by default. Message thread. */
    virtual std::unique_ptr<ATKMonoUnit> makeUnit (int index);

    /** The places of a set buildUnits() makes: 2 by default. */
    virtual int getNumUnits() const;

    /** Runs the units and mixes: every channel is scaled by `dry` (0 clears it), then `wet` times
        the left unit's output is added to channel 0 and `wet` times the right unit's output to
        channel 1; channels from 2 up repeat channel 0. The units read the block before it is
        mixed. A block longer than ATKMonoUnit::maxBlockSamples is processed in pieces of that
        size. Render thread. */
    virtual void processUnits (juce::AudioBuffer<float>& buffer, float dry, float wet);

protected:
    /** Publishes a complete, set-up set of units (null: none). The set it replaces is released
        here, or by releaseRetired() once no block holds it. Message thread. */
    void publishUnits (UnitSet::Ptr set);

    /** The set blocks run now; null before the first build. Any thread. */
    UnitSet::Ptr getUnits() const noexcept { return unitSet.get(); }

    /** Sets waiting to be released (replaced while a block held them). Message thread. */
    int getNumRetiredUnitSets() const noexcept { return unitSet.getNumPending(); }

    int sampleRate = 0;

private:
    RealtimeSwap<UnitSet> unitSet;

    JUCE_DECLARE_NON_COPYABLE (ATKEffect)
};
