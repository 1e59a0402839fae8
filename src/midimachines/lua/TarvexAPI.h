#pragma once

// The script interface of the MIDI machines: the events an owner reports to a script (a frame of
// notes, a note's start or end, its pressure and bend, a control change, a loaded file, and the
// script's start and end), each answered with whether the script handles it. LuaAPI is the one
// implementation. No operation lets an error of the script escape.
//
// Threads: callFrame, callNote, callAfterTouch, callBend and callControl come from the render
// thread; callStart, callEnd and callFileLoaded from the message thread.

#include <juce_core/juce_core.h>

struct VoiceDescription;
class TrackedNote;

class TarvexAPI
{
public:
    /** The analysis values of one frame as the script's frame table shows them. The three arrays
        are indexed by MIDI pitch and read at pitches 40 to 87; null leaves them out. */
    struct FrameValues
    {
        const float* bands = nullptr;
        const float* bands2 = nullptr;
        const float* velocities = nullptr;
        float frameDuration = 0.0f; // ms
        float amount = 0.0f;
        float confidence = 0.0f;
        float onset1 = 0.0f;
        float onset2 = 0.0f;
        float decay1 = 0.0f;
        float decay2 = 0.0f;
        float envelopeSlow = 0.0f;
        float envelopeFast = 0.0f;
        float envelopeLow = 0.0f;
        float envelopeHigh = 0.0f;
        float amplitude = 0.0f;
    };

    virtual ~TarvexAPI() = default;

    /** OnStart (info): the script may describe itself through info.description and info.link. */
    virtual bool callStart (juce::String& description, juce::String& link, double timeMs) = 0;

    /** OnEnd (). */
    virtual bool callEnd (double timeMs) = 0;

    /** OnFrame (notes, frame, voice); afterwards the voice table is read into `voice` when one is
        given (an owner without voices passes none, and the table is not read). */
    virtual bool callFrame (const FrameValues& values, double timeMs, VoiceDescription* voice = nullptr) = 0;

    /** OnNote (channel, pitch, velocity); velocity 0 ends the note. */
    virtual bool callNote (int channel, int pitch, int velocity, double timeMs) = 0;

    /** OnAfterTouch (channel, pitch, value). */
    virtual bool callAfterTouch (int channel, int pitch, int value, double timeMs) = 0;

    /** OnBend (channel, pitch, bend), bend in semitones. */
    virtual bool callBend (int channel, int pitch, double timeMs, double bend) = 0;

    /** OnControl (channel, controller, value). */
    virtual bool callControl (int channel, int controller, int value, double timeMs) = 0;

    /** OnFileLoaded (name, lines), the first line under key 0. */
    virtual bool callFileLoaded (const juce::String& name, const juce::StringArray& lines) = 0;

    /** OnVoiceFrame (note, voice, extra) for an owner whose notes carry voices: afterwards the
        note's voice renderer receives the note table's "reassignPitch" and (once) its
        "samplePosition", and the voice table is read into `voice`. */
    virtual bool callVoiceFrame (TrackedNote& note, float frameDurationMs, VoiceDescription& voice) = 0;
};
