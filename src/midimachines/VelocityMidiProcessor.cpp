/*
 * Mirrors the input's notes with levels reshaped by the velocity curve. The base's process() calls
 * noteOn() for starts and ends, after which this class refreshes the output notes from their
 * sources. Both steps take the level from velocityFor(), so a note starts and continues on the
 * same curve. The controls and the lowest open string are atomics read anew for every calculation,
 * so a change can take effect in the middle of a block.
 */
#include "midimachines/VelocityMidiProcessor.h"

VelocityMidiProcessor::VelocityMidiProcessor (const Tuning* playerTuning)
    : MidiProcessor (EditorKind::unassigned)
{
    setTuning (playerTuning);
}

VelocityMidiProcessor::~VelocityMidiProcessor() = default;

VelocityCurve VelocityMidiProcessor::currentCurve() const noexcept
{
    // The values fill VelocityCurve by position, so their order must match its members: tone,
    // gain, curve.
    return { tone.load (std::memory_order_relaxed), gain.load (std::memory_order_relaxed),
             curve.load (std::memory_order_relaxed) };
}

float VelocityMidiProcessor::velocityFor (int pitch, float level) const noexcept
{
    return currentCurve().apply (lowestOpenPitch.load (std::memory_order_relaxed), pitch, level);
}

float VelocityMidiProcessor::toneFactorFor (int pitch) const noexcept
{
    return currentCurve().toneFactor (lowestOpenPitch.load (std::memory_order_relaxed), pitch);
}

void VelocityMidiProcessor::setTuning (const Tuning* playerTuning) noexcept
{
    // Only the pitch is copied out, so the render thread never follows the tuning pointer.
    lowestOpenPitch.store (playerTuning != nullptr ? playerTuning->lowestOpenPitch() : Tuning::noStringPitch,
                           std::memory_order_relaxed);
}

void VelocityMidiProcessor::noteOn (int channel, int pitch, uint8_t velocity)
{
    auto& notes = outputFrame.notes;

    if (velocity == 0)
    {
        TarvexFrame::removeNote (notes, channel, pitch);
        return;
    }

    // The new note is refreshed (and so aged back to 1) later in the same block.
    if (addNoteWithStealing (notes, channel, pitch, false, velocityFor (pitch, (float) velocity)))
        --notes.back().frames;
}

void VelocityMidiProcessor::process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame)
{
    // Runs first so that notes started in this block already exist when the refresh below looks
    // for them.
    MidiProcessor::process (buffer, frame);

    if (frame == nullptr)
        return;

    // Notes without an input note are left as they are.
    forEachOutputNote (*frame, [this, frame] (TrackedNote& note, const TrackedNote* source) {
        if (source == nullptr)
            return;

        note.stringIndex = source->stringIndex;
        note.brightness = source->brightness;
        note.loudness = source->loudness;
        // The tone tilt uses the note's own whole pitch while the bent pitch is passed on, so
        // bending a string does not change its level through the tilt.
        note.updateLevel (source->currentPitch(), velocityFor (note.pitch, source->levelHistory.latest()),
                          frame->frameDuration);
    });
}
