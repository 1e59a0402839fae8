#pragma once

// One voice of the pad synthesizer (Nimbrello2Synth::SVoiceRenderer): a chain of three voice
// filters in slots 1 to 3 of a 64-slot chain (a sampler playing the note's pad waveform, a drive
// gain and a resonant ladder low-pass), rendered per block until the voice has been released and
// its output has fallen silent.
//
// Voices are pooled: the synthesizer builds them (and their filters) on the message thread and
// the render thread only restarts them (start()), so a note never allocates. A voice is free
// when the pool holds its only reference.
//
// Threads: built and destroyed on the message thread; everything else on the render thread,
// allocation-free.

#include "instruments/voices/SamplerTarvexFilter.h"
#include "model/TrackedNote.h"

#include <array>
#include <memory>

class PadVoiceRenderer : public TarvexFrameVoiceRenderer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PadVoiceRenderer>;

    static constexpr int chainSlots = 64;
    static constexpr int samplerSlot = 1, driveSlot = 2, ladderSlot = 3;

    /** The output peak at or below which a released voice has ended. */
    static constexpr float silentPeak = 1.0e-5f;

    explicit PadVoiceRenderer (TarvexFilterContext& context);
    ~PadVoiceRenderer() override;

    /** Restarts the voice for a new note: fresh filters, no release, nothing rendered. */
    void start (int notePitch, SampleBank* noteBank, Sampler::Sound* noteSound) noexcept;

    /** Renders the chain's last filter into the block (in place); true. */
    bool renderAudio (const TrackedNote& note, juce::AudioBuffer<float>& block) override;

    void setSamplePosition (double) override {}
    void reassignPitch (double newPitch) override { reassignedPitch = (float) newPitch; }

    /** Records the release position once (a voice released before it rendered anything counts as
        released at its first sample, so that it still ends). */
    void release() override;

    bool isFinished() override { return finished; }

    /** True when only the pool holds the voice. */
    bool isFree() const noexcept { return getReferenceCount() == 1; }

    SamplerTarvexFilter& getSampler() noexcept { return *sampler; }
    TarvexFilter& getDrive() noexcept { return *chain[driveSlot]; }
    TarvexFilter& getLadder() noexcept { return *chain[ladderSlot]; }
    TarvexFilter* getSlot (int slot) const noexcept { return chain[(size_t) slot].get(); }

    const Sampler::Sound* getSound() const noexcept { return sound.get(); }
    int getReleasePosition() const noexcept { return releasePosition; }
    int getRenderedSamples() const noexcept { return renderedSamples; }

private:
    std::array<std::unique_ptr<TarvexFilter>, chainSlots> chain;
    SamplerTarvexFilter* sampler = nullptr;
    SampleBank::Ptr bank;
    int releasePosition = 0;
    int renderedSamples = 0;
    Sampler::Sound::Ptr sound;
    bool finished = false;
    float reassignedPitch = 0.0f;
};
