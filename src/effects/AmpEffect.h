#pragma once

// The rack's amplifier simulator in three kinds: "Vorn Amp" (a polynomial), "Tube Amp" (a triode
// stage) and "Solid State Amp" (a class-A transistor stage), each followed by a three-knob tone
// stack (AmpChain). Channel 0 of each block is scaled by the kind's input gain, run through the
// chain and scaled by its output gain; every other channel becomes a copy of it.
//
// Parameters: 0 "Drive" (the input and output gains of the tube and solid-state kinds, and the
// program name), 1 "Low", 2 "Mid", 3 "High" (the tone stack) and a hidden 4 "Oversampling" (the
// nonlinear stage at twice the rate), all normalised to [0, 1]. Only the first four are reported,
// so the editor and the state leave "Oversampling" out. Programs "Clean", "Crunch" and
// "Overdrive" set Drive 0.25, 0.5, 0.75 and the tone knobs to the middle. The state is the four
// floats Drive, Low, Mid, High (16 bytes); a block of any other size is ignored.
//
// Values are kept in [0, 1] as they are stored, and a value that is not a number is ignored, so
// no state, patch or share code can make a setter throw or the chain misbehave.
//
// Threads: parameters, programs, state, prepare() and releaseRetired() on the message thread;
// process() on the render thread. A chain is built whole on the message thread (constructor,
// prepare(), an oversampling change) and published through a RealtimeSwap; the chain it replaces
// is released on the message thread (releaseRetired()). The render thread reads the parameters as
// atomics at the start of each block and applies changed tone knobs to the chain it runs then; it
// never builds, frees, locks or allocates.

#include "effects/AmpChain.h"
#include "effects/Effect.h"
#include "model/RealtimeSwap.h"

#include <atomic>

class AmpEffect : public Effect
{
public:
    enum Parameter
    {
        driveParameter = 0,
        lowParameter = 1,
        midParameter = 2,
        highParameter = 3,
        oversamplingParameter = 4 // hidden
    };

    static constexpr int numReportedParameters = 4;
    static constexpr int numPrograms = 3;

    /** The gains of a block for a Drive value. */
    struct Gains
    {
        float input = 1.0f;
        float output = 1.0f;
    };

    explicit AmpEffect (AmpKind kind);
    ~AmpEffect() override;

    EditorKind getEditorKind() const override { return EditorKind::parameters; }

    /** "Vorn Amp", "Tube Amp" or "Solid State Amp". */
    static juce::String nameOf (AmpKind kind);

    /** The kind's gains for a Drive value (see the .cpp for the formulas and their precision). */
    static Gains gainsFor (AmpKind kind, float drive) noexcept;

    AmpKind getKind() const noexcept { return kind; }

    //==============================================================================
    int getNumPrograms() override { return numPrograms; }
    juce::String getProgramName (int index) override;

    /** "Overdrive" for Drive above 0.66, "Crunch" above 0.33, else "Clean". */
    juce::String getCurrentProgramName() override;

    /** Sets Drive for programs 0 to 2 (any other leaves it), then Low, Mid and High to 0.5. */
    void setCurrentProgram (int index) override;

    int getNumParameters() override { return numReportedParameters; }
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;
    void setParameter (int index, double value) override;
    juce::String getParameterText (int index) override;

    /** Drive, a group break, Low, Mid, High, a group break. */
    void getParameterLayout (int slots, std::vector<int>& layout) override;

    void getState (juce::MemoryBlock& state) override;
    void setState (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Stores the rate and builds a chain for it. Message thread. */
    void prepare (int sampleRate, int blockSize) override;

    /** Any length; render thread. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    void releaseRetired() override;

    /** The chain blocks run now. Any thread. */
    AmpChain::Ptr getChain() const noexcept { return chain.get(); }

    /** Chains replaced while a block could still hold them, not yet released. Message thread. */
    int getNumRetiredChains() const noexcept { return chain.getNumPending(); }

private:
    /** Builds a chain for the current rate, oversampling and tone and publishes it; on failure
        the running chain stays. Message thread. */
    void rebuild();

    const AmpKind kind;

    // Written on the message thread, read by the render thread at the start of each block.
    std::atomic<float> drive { 0.0f };
    std::atomic<float> low { 0.5f };
    std::atomic<float> middle { 0.5f };
    std::atomic<float> high { 0.5f };

    // Message thread only.
    float oversampling = 0.0f;
    int sampleRate = 44100;

    RealtimeSwap<AmpChain> chain;

    JUCE_DECLARE_NON_COPYABLE (AmpEffect)
};
