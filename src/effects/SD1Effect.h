#pragma once

// The rack's overdrive pedal in two kinds: "VD1 Overdrive" (asymmetric diode clipping and the SD1
// tone circuit) and "VS9 Screamer" (symmetric clipping and the TS9 tone circuit), type name
// "Overdrive Pedal". Channel 0 of each block runs through the kind's chain (OverdriveChain) and
// is scaled by an output gain that falls as Drive rises; every other channel becomes a copy of
// it. There is no input gain: Drive acts through the clipping stages' feedback resistance.
//
// Parameters: 0 "Drive" (the clipping stages' knob is its cube; the output gain), 1 "Tone" (the
// kind's tone circuit), and the hidden 2 "Oversampling" (the clipping stage at twice the rate; on
// by default) and 3 "Shelf" (the tilt of the shelves around the clipping stage; every new chain
// starts it again at 0.444..., pre-shelf gain 0.5), all normalised to [0, 1]. Only the first two
// are reported, so the editor and the state leave the hidden ones out. One program, "default".
// The state is the two floats Drive, Tone (8 bytes); a block of any other size is ignored.
//
// Values are kept in [0, 1] as they are stored, and a value that is not a number is ignored, so
// no state, patch or share code can make a setter throw or the chain misbehave.
//
// Threads: parameters, state, prepare() and releaseRetired() on the message thread; process() on
// the render thread. A chain is built whole on the message thread (constructor, prepare(), an
// oversampling change) and published through a RealtimeSwap; the chain it replaces is released on
// the message thread (releaseRetired()). The render thread reads the knobs as atomics at the
// start of each block and applies changed ones to the chain it runs then; it never builds, frees,
// locks or allocates. Each new drive also builds the clipping stage's curve on the message thread
// and publishes it the same way; a block whose drive the curve does not match yet solves its
// samples instead.

#include "effects/Effect.h"
#include "effects/OverdriveChain.h"
#include "model/RealtimeSwap.h"

#include <atomic>

class SD1Effect : public Effect
{
public:
    enum Parameter
    {
        driveParameter = 0,
        toneParameter = 1,
        oversamplingParameter = 2, // hidden
        shelfParameter = 3         // hidden
    };

    static constexpr int numReportedParameters = 2;

    explicit SD1Effect (OverdriveKind kind);
    ~SD1Effect() override;

    EditorKind getEditorKind() const override { return EditorKind::parameters; }

    /** "VD1 Overdrive" or "VS9 Screamer". */
    static juce::String nameOf (OverdriveKind kind);

    /** The output gain for a Drive value: 0.003 / ln (min (Drive, 0.334) / 60 + 1.01), the
        minimum and the division in single precision, the rest in double, rounded to float. */
    static float outputGainFor (float drive) noexcept;

    OverdriveKind getKind() const noexcept { return kind; }

    //==============================================================================
    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int index) override;
    void setCurrentProgram (int index) override;

    int getNumParameters() override { return numReportedParameters; }
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;
    void setParameter (int index, double value) override;
    juce::String getParameterText (int index) override;

    void getState (juce::MemoryBlock& state) override;
    void setState (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Stores the rate and builds a chain for it. Message thread. */
    void prepare (int sampleRate, int blockSize) override;

    /** Any length; render thread. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    void releaseRetired() override;

    /** The chain blocks run now. Any thread. */
    OverdriveChain::Ptr getChain() const noexcept { return chain.get(); }

    /** Chains replaced while a block could still hold them, not yet released. Message thread. */
    int getNumRetiredChains() const noexcept { return chain.getNumPending(); }

private:
    /** Builds the clipping stage's curve for the present drive and publishes it; on failure the
        blocks solve every sample until the next drive. Message thread. */
    void publishCurve();

    /** Builds a chain for the current rate, oversampling, drive and tone and publishes it (the
        shelf starts again at its default); on failure the running chain stays. Message thread. */
    void rebuild();

    const OverdriveKind kind;

    // Written on the message thread, read by the render thread at the start of each block.
    std::atomic<float> drive { 0.5f };
    std::atomic<double> clippingDrive { 0.125 }; // drive cubed, from the value as set
    std::atomic<float> tone { 0.5f };
    std::atomic<double> shelfGain { OverdriveChain::preShelfGain };

    // Message thread only.
    float oversampling = 1.0f;
    int sampleRate = 44100;

    RealtimeSwap<OverdriveChain> chain;
    RealtimeSwap<ATK::ClippingCurve>
        curve; // for clippingDrive: published on the message thread, taken per block by the render thread

    JUCE_DECLARE_NON_COPYABLE (SD1Effect)
};
