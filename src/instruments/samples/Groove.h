#pragma once

// A groove of a sample bank: a stretch of the bank's audio with the sample positions (its beats)
// at which a script voice may cut it. The .tabfx reader creates it with its positions and length
// and decodes its audio; afterwards it is read-only.
//
// Threads: built and decoded on the message thread; read-only afterwards, so any thread may read
// it. Reference-counted; the last holder (usually its bank) destroys it with its audio.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <set>

class Groove : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Groove>;

    Groove() = default;

    /** Takes the decoded audio and sets the peak to its largest absolute sample over all
        channels. */
    void setAudio (std::unique_ptr<juce::AudioBuffer<float>> decoded);

    /** Sample positions within the groove, ascending, without duplicates. */
    std::set<int32_t> positions;

    /** The decoded audio, or null until decoded. */
    std::unique_ptr<juce::AudioBuffer<float>> audio;

    /** Length in samples as the file states it. */
    int32_t length = 0;

    /** Largest absolute sample of the decoded audio; 0 until decoded. */
    float peak = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (Groove)
};
