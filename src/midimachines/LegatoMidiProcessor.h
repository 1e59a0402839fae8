#pragma once

// The player's legato stage, "Legato": keeps each released note sounding for the legato time, or
// until the next note starts, so that a monophonic synthesizer can glide from note to note. The
// player builds a new stage for every new legato time and drops it at 0; a stage is never
// reconfigured.
//
// Threads: process() and the handlers run on the render thread; the stage has no settings the
// message thread could change.

#include "midimachines/LegatoCountdown.h"
#include "midimachines/MidiProcessor.h"

class LegatoMidiProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LegatoMidiProcessor>;

    /** The "legato" control's largest value, which stands for a much longer hold. */
    static constexpr int controlMaximumMs = 1000;
    static constexpr int longestLegatoMs = 30000;

    /** `controlMs` is the "legato" control value in ms; its maximum (1000) means 30000 ms. */
    explicit LegatoMidiProcessor (int controlMs);
    ~LegatoMidiProcessor() override;

    juce::String getName() override { return "Legato"; }

    /** One block: ends the notes whose hold ran out, follows the input's note ends and starts,
        and refreshes every output note from its input note, or from itself while it is held. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** A note end starts the note's hold; a note start ends every other held note at the next
        block and continues a held note of the same key (restarting it only when louder). */
    void noteOn (int channel, int pitch, uint8_t velocity) override;

    /** The hold time in ms. */
    const int legatoMs;

    /** Blocks left before a released note of this pitch is removed (0: none pending). */
    int blocksLeft (int pitch) const noexcept { return countdown.blocksLeft (pitch); }

private:
    void addHeldNote (int channel, int pitch, uint8_t velocity);

    LegatoCountdown countdown;

    JUCE_DECLARE_NON_COPYABLE (LegatoMidiProcessor)
};
