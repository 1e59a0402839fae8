#pragma once

// The per-note sound generator a synthesizer or scripted effect attaches to a TrackedNote, known
// to the rest of the program as TarvexFrame::VoiceRenderer. Reference-counted: every copy of the
// note shares it, and the last note (or owner) to let go destroys it. Renderers are called on the
// render thread only.

#include <juce_audio_basics/juce_audio_basics.h>

class TrackedNote;

class TarvexFrameVoiceRenderer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TarvexFrameVoiceRenderer>;

    TarvexFrameVoiceRenderer() = default;
    ~TarvexFrameVoiceRenderer() override = default;

    /** Called once per frame with the note the renderer belongs to. */
    virtual void updateFromNote (const TrackedNote& note) {}

    /** Adds the voice's sound for one block; false when it rendered nothing. */
    virtual bool renderAudio (const TrackedNote& note, juce::AudioBuffer<float>& block) { return false; }

    /** Renders one sample of a chained voice: `stage` is 1 for the note's first sample, else 2.
        Writes what it adds to the output and what it lets through to the next voice. */
    virtual bool renderSamples (const TrackedNote& note, int stage, float& addOut, float& throughOut, float inputSample)
    {
        return false;
    }

    /** Moves playback to a position in seconds. */
    virtual void setSamplePosition (double seconds) = 0;

    /** Gives the voice a new pitch. */
    virtual void reassignPitch (double pitch) = 0;

    /** The note has ended: the renderer records where it was released (once). */
    virtual void release() {}

    /** True when the voice has nothing more to play and may be dropped. */
    virtual bool isFinished() { return true; }

    /** MIDI pitch of the note the renderer was made for. */
    int pitch = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (TarvexFrameVoiceRenderer)
};
