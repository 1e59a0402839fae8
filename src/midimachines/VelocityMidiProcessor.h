#pragma once

// The player's velocity stage: the first note stage of every block. It passes the working frame's
// notes on with their levels shaped by the velocity controls ("velocity gain", "velocity tone",
// "velocity curve"), so that the velocities and pressures sent later follow the user's curve. The
// tone tilt is measured from the lowest open string of the player's tuning record. The stage is
// the player's own, never in a rack slot or the module catalogue.
//
// Threads: process() and noteOn() run on the render thread. The controller writes tone, gain and
// curve from the message thread at any time, and the player gives the stage its tuning with
// setTuning(); the stage keeps what it reads of the tuning (the lowest open string) in an atomic,
// so a block may use values from before or after a change and never reads the player's record.

#include "midimachines/MidiProcessor.h"
#include "midimachines/VelocityCurve.h"
#include "model/Tuning.h"

#include <atomic>

class VelocityMidiProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VelocityMidiProcessor>;

    /** `playerTuning` may be null: the curve then sees a tuning without strings. The stage reads
        the tuning here and in setTuning() only. */
    explicit VelocityMidiProcessor (const Tuning* playerTuning);
    ~VelocityMidiProcessor() override;

    juce::String getName() override { return "Pitch And Sustain"; }

    /** Not in the catalogue: the description is left as it is. */
    void fillPluginDescription (juce::PluginDescription&) override {}

    /** One block: ends and starts output notes as the input's notes end and start, then refreshes
        every output note that still has an input note with that note's pitch and shaped level.
        The frame's MIDI and analysis data pass unchanged. A null frame changes nothing. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** Velocity 0 removes the output note of the key; a start adds a note with the shaped level. */
    void noteOn (int channel, int pitch, uint8_t velocity) override;

    /** The level a note of this pitch and level leaves the stage with (0..100 scale). */
    float velocityFor (int pitch, float level) const noexcept;

    /** The tone's tilt for a pitch as the stage's curve computes it, before it is kept within
        0..1 (VelocityCurve::toneFactor). */
    float toneFactorFor (int pitch) const noexcept;

    /** The player's tuning changed (null: a tuning without strings); the next block measures the
        tone tilt from it. Message thread. */
    void setTuning (const Tuning* playerTuning) noexcept;

    std::atomic<float> tone { 0.5f };
    std::atomic<float> gain { 0.5f };
    std::atomic<float> curve { 0.0f };

private:
    VelocityCurve currentCurve() const noexcept;

    std::atomic<int> lowestOpenPitch { Tuning::noStringPitch }; // of the player's tuning [render thread reads]

    JUCE_DECLARE_NON_COPYABLE (VelocityMidiProcessor)
};
