#pragma once

// "Direct": the effect that passes the audio through unchanged. It has no parameters, one
// program ("default") and an empty state, so it holds a place in the rack (the amp slot, where
// it starts the guitar chain without shaping it) and reads and writes patches like any effect.
//
// Threads: as VSTHostProcessor; process() touches nothing.

#include "effects/Effect.h"

class DirectEffect : public Effect
{
public:
    DirectEffect();
    ~DirectEffect() override;

    EditorKind getEditorKind() const override { return EditorKind::parameters; }

    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return "default"; }
    void setCurrentProgram (int) override {}

    int getNumParameters() override { return 0; }
    juce::String getParameterName (int) override { return {}; }
    double getParameter (int) override { return 0.0; }
    void setParameter (int, double) override {}

    /** Writes nothing: the saved state is empty. */
    void getState (juce::MemoryBlock&) override {}

    /** Reads nothing: any block leaves the effect as it is. */
    void setState (const void*, int) override {}

    /** Leaves the block as it came. */
    void process (juce::AudioBuffer<float>&, TarvexFrame*) override {}

private:
    JUCE_DECLARE_NON_COPYABLE (DirectEffect)
};
