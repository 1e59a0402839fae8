#pragma once

// The common base of the engine and the player. It gives both the module-like operation table of
// the rack modules (Processor2), so the engine prepares, releases and runs its actors through the
// same table, and fixes the answers an actor gives to the module queries: one program, no
// parameters, no state, and never processed as a rack module (processWrapper() answers false).
//
// Threads: as Processor2; an actor's block operations run on the render thread.

#include "model/Processor2.h"

class TarvexActor : public Processor2
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TarvexActor>;

    TarvexActor() = default;
    ~TarvexActor() override = default;

    juce::String getName() override { return "actor"; }
    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return "default"; }
    void setCurrentProgram (int) override {}
    int getNumParameters() override { return 0; }
    juce::String getParameterName (int) override { return {}; }
    double getParameter (int) override { return 0.0; }
    void setParameter (int, double) override {}

    /** An actor is never processed as a rack module: answers false and leaves both buffers alone. */
    bool processWrapper (juce::AudioBuffer<float>&, juce::AudioBuffer<float>&, int, int, TarvexFrame*) override
    {
        return false;
    }

    /** Actors keep no state of their own. */
    void getState (juce::MemoryBlock&) override {}
    void setState (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE (TarvexActor)
};
