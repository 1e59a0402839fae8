#pragma once

// The SFZ synthesiser: a JUCE synthesiser whose note-on and note-off choose the regions of its
// sound (the first sound it holds) to start or stop. A note-on cuts the voices of the exclusive
// group it belongs to (their off_by), fades a still-sounding voice of the same note, and starts
// a voice for every region that matches the note, the velocity and the trigger (first, or legato
// while other notes sound). A note-off releases the note's voices as JUCE does and then starts
// the note's release region with the note-on's velocity. Everything else (voices, stealing,
// pitch wheel, pedals, rendering between MIDI events) is JUCE's, except that a voice is stolen
// without the scratch list JUCE's stealing allocates: by the same rules, in the same order.
//
// Threads: the note handling and rendering run on the render thread under the synthesiser's lock
// (JUCE's); sounds and voices are added on the message thread before it plays.

#include "instruments/sfz/SfzSound.h"
#include "instruments/sfz/SfzVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace sfzero
{
class Synth : public juce::Synthesiser
{
public:
    Synth();
    ~Synth() override;

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;

    /** The lock under which notes are handled and voices render. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    /** The last note-on velocity (0 to 127) of a note. */
    int getNoteVelocity (int note) const noexcept { return noteVelocities[note & 127]; }

protected:
    /** JUCE's choice of the voice to steal, without allocating: the oldest voice playing the
        note; else the oldest released voice, then the oldest without a key down, then the oldest
        at all, sparing the lowest and the highest held notes; else the highest, else the lowest.
        Holds only sfzero::Voices. */
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    Sound* getSfzSound() const;
    void startRegion (Voice* voice, const Region& region, Sound* sound, int midiChannel, int midiNoteNumber,
                      float velocity);

    int noteVelocities[128] {};

    JUCE_DECLARE_NON_COPYABLE (Synth)
};
} // namespace sfzero
