/*
 * Reduces the incoming notes to a one-voice bass line. process() lets the lowest input note
 * trigger if it has just begun and is low and loud enough; a trigger continues the held note or
 * replaces it, and without one the held note goes on at its own pitch and level. noteOn() is a
 * second way in, for single note events, and remembers the pitch it started in noteOnBassPitch, -1
 * for none. Both work on outputFrame.notes under the same two atomic settings.
 */
#include "midimachines/BassMidiProcessor.h"

#include "midimachines/BassNotes.h"
#include "midimachines/MachineParameters.h"

#include <cmath>

namespace
{
constexpr int velocityScale = 127;
constexpr float samePitchDistance = 0.5f; // semitones

juce::String noteName (int pitch)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (pitch < 0)
        return {};
    // Octaves are numbered so that pitch 60 is C3: 60 / 12 - 2 = 3.
    return juce::String (names[pitch % 12]) + juce::String (pitch / 12 - 2);
}
} // namespace

BassMidiProcessor::BassMidiProcessor (Edition edition)
    : MidiProcessor (EditorKind::parameters),
      lowestBassPitch (BassNotes::lowestBassPitch (edition))
{
}

BassMidiProcessor::~BassMidiProcessor() = default;

//==============================================================================
juce::String BassMidiProcessor::getParameterName (int index)
{
    switch (index)
    {
        case highestPitchParameter:
            return "Highest bass pitch";
        case minVelocityParameter:
            return "Min trigger velocity";
        default:
            return {};
    }
}

double BassMidiProcessor::getParameter (int index)
{
    switch (index)
    {
        case highestPitchParameter:
            // Counted from lowestBassPitch, so the same saved value means another pitch where the
            // lowest pitch differs.
            return (highestPitch.load() - lowestBassPitch) / (double) pitchSpan;
        case minVelocityParameter:
            return juce::jlimit (0.0, 1.0, minVelocity.load() / (double) velocityScale);
        default:
            return 0.0;
    }
}

void BassMidiProcessor::setParameter (int index, double value)
{
    // NaN would pass through jlimit unchanged and has no int value, so it is turned away first.
    if (std::isnan (value))
        return;

    switch (index)
    {
        case highestPitchParameter:
        {
            // Not held to 0..1 first: the default reads above 1 and must come back from a saved
            // state unchanged. The pitch stays a MIDI pitch of the range.
            const double span = juce::jlimit (0.0, 127.0 - lowestBassPitch, std::floor (pitchSpan * value + 0.5));
            highestPitch = lowestBassPitch + (int) span;
            break;
        }
        case minVelocityParameter:
            minVelocity = (int) (juce::jlimit (0.0, 1.0, value) * velocityScale);
            break;
        default:
            break;
    }
}

void BassMidiProcessor::getParameterLayout (int, std::vector<int>& layout)
{
    layout.insert (layout.end(), { highestPitchParameter, layoutGroupBreak, minVelocityParameter, layoutGroupBreak });
}

void BassMidiProcessor::getParameterRange (int index, double& minimum, double& maximum, double& step, bool& discrete)
{
    // For other indices the outputs keep what the caller put in them.
    if (index != highestPitchParameter)
        return;

    minimum = 0.0;
    maximum = 1.0;
    step = 1.0 / pitchSpan;
    discrete = true;
}

juce::String BassMidiProcessor::getParameterText (int index)
{
    switch (index)
    {
        case highestPitchParameter:
        {
            const int pitch = highestPitch.load();
            return pitch > 127 ? juce::String() : noteName (pitch);
        }
        case minVelocityParameter:
            return juce::String (minVelocity.load());
        default:
            return {};
    }
}

void BassMidiProcessor::getState (juce::MemoryBlock& state)
{
    MachineParameters::appendState (*this, state);
}

void BassMidiProcessor::setState (const void* data, int sizeInBytes)
{
    MachineParameters::applyState (*this, data, sizeInBytes);
}

//==============================================================================
void BassMidiProcessor::noteOn (int channel, int pitch, uint8_t velocity)
{
    auto& notes = outputFrame.notes;

    // Velocity 0 is a note-off, as in MIDI. It is ignored unless its pitch is that of the bass
    // note, so letting go of other keys doesn't cut the bass.
    if (velocity == 0)
    {
        if (pitch == noteOnBassPitch)
        {
            TarvexFrame::removeNote (notes, channel, pitch);
            noteOnBassPitch = -1;
        }
        return;
    }

    // Checked before anything is removed, so a rejected note leaves the sounding one alone.
    if (velocity < minVelocity.load (std::memory_order_relaxed)
        || pitch > highestPitch.load (std::memory_order_relaxed))
        return;

    if (noteOnBassPitch >= 0)
        TarvexFrame::removeNote (notes, 0, noteOnBassPitch);

    if (addNoteWithStealing (notes, channel, pitch, false, (float) velocity))
        noteOnBassPitch = pitch;
}

void BassMidiProcessor::process (juce::AudioBuffer<float>&, TarvexFrame* frame)
{
    applyRequestedOutputClear();

    if (frame == nullptr)
        return;

    const auto& input = *frame;
    const int highest = highestPitch.load (std::memory_order_relaxed);
    const int minimumLevel = minVelocity.load (std::memory_order_relaxed);

    TarvexFrame::collectNoteKeys (input, previousNoteKeys);
    copyFrameData (input);
    outputFrame.highestPitch = (uint8_t) juce::jlimit (0, 127, highest);
    outputFrame.lowestPitch = (uint8_t) lowestBassPitch;

    auto& notes = outputFrame.notes;
    auto* held = BassNotes::lowestNote (notes);

    // Only the lowest input note can trigger.
    const auto* lowest = BassNotes::lowestNote (input.notes);
    // A frames value of 1 limits triggering to the note's first block. A note that becomes the
    // lowest because a lower one was released is older than that and doesn't trigger; nor does a
    // higher note that starts while a lower one is held.
    const bool triggers = lowest != nullptr && lowest->frames == 1 && lowest->pitch <= highest
                          && lowest->levelHistory.latest() >= (float) minimumLevel;

    if (triggers)
    {
        // Pitches less than half a semitone apart count as the same note, which sounds on without
        // a new start but takes the new pitch and level. From a held 40.0, 40.3 continues and 40.5
        // starts anew.
        if (held != nullptr && std::abs (lowest->currentPitch() - held->currentPitch()) < samePitchDistance)
        {
            held->updateLevel (lowest->currentPitch(), lowest->levelHistory.latest(), input.frameDuration);
            return;
        }

        // Emptied first to keep a single voice. held points into this list, so it must not be used
        // from here on.
        notes.clear();
        addNoteWithStealing (notes, lowest->channel, lowest->pitch, false, (float) lowest->velocity());
        return;
    }

    if (held != nullptr)
        held->updateLevel (held->currentPitch(), held->levelHistory.latest(), input.frameDuration);
}
