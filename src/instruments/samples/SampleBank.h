#pragma once

// A set of sampled sounds with the grooves that go with them: the unit of sampled sound that the
// scripted voices and the pad synthesizer play. Read from .tabfx files or generated (the pad
// sample bank), and handed to a voice-filter context under a numeric id.
//
// Threads: built on the message thread or a generation thread; immutable once handed to a
// context (applyGain() on its sounds aside), after which the render thread only reads it.
// Reference-counted; the last holder destroys it.

#include "instruments/samples/Groove.h"
#include "instruments/samples/SamplerSound.h"

#include <vector>

class SampleBank : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SampleBank>;

    SampleBank() = default;

    /** Releases the grooves from the back, then the sounds, then the data block. */
    ~SampleBank() override;

    /** The sound a player of the bank takes for a key and velocity: the last sound in `sounds`
        whose ranges hold them, or null. Allocation-free: any thread. */
    Sampler::Sound* findSound (int key, int velocity) const noexcept;

    /** The bank's encoded data as its file stored it; empty for generated banks. */
    juce::MemoryBlock data;

    /** In file or generation order; later sounds take precedence over earlier ones. */
    std::vector<Sampler::Sound::Ptr> sounds;

    /** The grooves that came with the bank, in file order. */
    std::vector<Groove::Ptr> grooves;

    /** Bank gain as stored in the file. */
    float gain = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (SampleBank)
};
