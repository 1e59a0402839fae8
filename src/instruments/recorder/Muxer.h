#pragma once

// A recorder of the played audio: the player feeds it once per block on the render thread, and
// when the recording ends it hands over a Track that holds what it recorded. WavMuxer is the one
// kind that records; the base records nothing.
//
// Threads: writeAudio() on the render thread only, never allocating, locking or freeing;
// getNumSamplesWritten() from any thread; everything else on the message thread, and finish()
// only once the render thread has let the muxer go. Reference-counted; the last holder (on the
// message thread) destroys it.

#include "instruments/song/Track.h"
#include "model/RecordingTarget.h"

class Muxer : public RecordingTarget
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Muxer>;

    ~Muxer() override = default;

    /** True when the muxer wants the instrument input's first channel, false for the rack's
        stereo output. Any thread. */
    bool recordsInput() override { return false; }

    /** The kind's name: "none" for the base. */
    virtual juce::String getType() const { return "none"; }

    /** Samples accepted so far. Any thread. */
    virtual juce::int64 getNumSamplesWritten() const noexcept = 0;

    /** Appends one block. [render thread] */
    virtual void writeAudio (const float* const* channels, int numChannels, int numSamples) noexcept = 0;

    /** The player's feed: the block's samples; positions and frame are not kept. [render thread] */
    void writeAudio (const float* const* channels, int numChannels, int numSamples, int, int,
                     const TarvexFrame&) override
    {
        writeAudio (channels, numChannels, numSamples);
    }

    /** Ends the recording and returns the track that holds it (the same track on every call).
        Message thread, once the render thread no longer writes. */
    virtual Track::Ptr finish() = 0;

    /** Reads the next numSamples recorded samples into destination once the recording has
        finished; false (nothing read) while it runs. Message thread. */
    virtual bool readBack (float* destination, int numSamples) { return false; }

    /** Makes room ahead of the writer so that it never runs short. Message thread. */
    virtual void prepareAhead() {}
};
