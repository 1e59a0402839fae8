#pragma once

// What the player needs of a recorder. The player feeds it once per block that renders audio:
// the dry input's first channel when recordsInput() is true, else the stereo output, with the
// block's positions in samples since the last prepare. Once the engine has handed the recording
// over (handedOver set on the render thread) the player feeds it nothing more.
//
// Threads: writeAudio() on the render thread only; recordsInput() from any thread. Reference-
// counted; the last holder, always on the message thread, destroys it.

#include "model/TarvexFrame.h"

#include <atomic>

class RecordingTarget : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RecordingTarget>;

    ~RecordingTarget() override = default;

    virtual bool recordsInput() = 0;

    /** [render thread] */
    virtual void writeAudio (const float* const* channels, int numChannels, int numSamples, int startPosition,
                             int endPosition, const TarvexFrame& frame) = 0;

    /** Set by the engine when it hands the recording over; written once, on the render thread. */
    std::atomic<bool> handedOver { false };
};
