/*
 * Turns each block's input notes into shifted output notes. process() takes one snapshot of the
 * settings, lets the base's processFrame() work through note ends, starts and messages with
 * noteOn() and midiMessage(), then refreshes the output from the input. The link between the two
 * sides is noteOffsets: noteOn() writes the shift a key started with, and both the key's end and
 * the refresh look it up to find the output note. A pedal switch only raises a flag during the
 * handlers; the restart follows once they are done.
 */
#include "midimachines/TransposeMidiProcessor.h"

#include "midimachines/MachineParameters.h"

namespace
{
constexpr int midiValueScale = 127; // controller numbers and velocities
constexpr int switchOnAbove = 62;   // pedal values 63..127 switch the shift on
} // namespace

TransposeMidiProcessor::TransposeMidiProcessor()
    : MidiProcessor (EditorKind::transposer)
{
}

TransposeMidiProcessor::~TransposeMidiProcessor() = default;

//==============================================================================
juce::String TransposeMidiProcessor::getParameterName (int index)
{
    switch (index)
    {
        case octavesParameter:
            return "Octaves";
        case semitonesParameter:
            return "Semitones";
        case minVelocityParameter:
            return "Min. Velocity";
        case pedalControllerParameter:
            return "CC";
        case retriggerParameter:
            return "Retrigger";
        default:
            return {};
    }
}

// The inverse of setParameter(): an octave setting of 1 reads as 0.25 * 1 + 0.5 = 0.75, and
// setParameter() turns 0.75 back into 0.25 on a scale of 4. The literals 0.25 and 24 stand for 1 /
// (2 * maxOctaves) and 2 * maxSemitones, so they must change together with those constants.
double TransposeMidiProcessor::getParameter (int index)
{
    switch (index)
    {
        case octavesParameter:
            return 0.25 * octaves.load() + 0.5;
        case semitonesParameter:
            return semitones.load() / 24.0 + 0.5;
        case minVelocityParameter:
            return minVelocity.load() / (double) midiValueScale;
        case pedalControllerParameter:
            return pedalController.load() / (double) midiValueScale;
        case retriggerParameter:
            return retrigger.load() ? 1.0 : 0.0;
        default:
            return 0.0;
    }
}

void TransposeMidiProcessor::setParameter (int index, double value)
{
    // A bad index or a NaN returns before the clear request below, so a rejected call leaves the
    // sounding notes alone.
    if (index < 0 || index >= numParameters || ! MachineParameters::readNormalised (value))
        return;

    // Requested for each accepted index, also when the value turns out to equal the current
    // setting.
    requestOutputNotesClear();

    switch (index)
    {
        case octavesParameter:
            octaves = MachineParameters::scaledSetting (value - 0.5, 2 * maxOctaves);
            break;
        case semitonesParameter:
            semitones = MachineParameters::scaledSetting (value - 0.5, 2 * maxSemitones);
            break;
        case minVelocityParameter:
            minVelocity = MachineParameters::scaledSetting (value, midiValueScale);
            break;
        case pedalControllerParameter:
            pedalController = MachineParameters::scaledSetting (value, midiValueScale);
            break;
        case retriggerParameter:
            retrigger = MachineParameters::switchSetting (value);
            break;
        default:
            break;
    }
}

void TransposeMidiProcessor::getParameterLayout (int, std::vector<int>& layout)
{
    // The pedal settings have editor widgets of their own.
    layout.insert (layout.end(),
                   { octavesParameter, layoutGroupBreak, semitonesParameter, layoutGroupBreak, minVelocityParameter });
}

// One step equals one unit of the stored setting: 1/4 for an octave, 1/24 for a semitone, 1/127
// for a velocity or controller number.
void TransposeMidiProcessor::getParameterRange (int index, double& minimum, double& maximum, double& step,
                                                bool& discrete)
{
    minimum = 0.0;
    maximum = 1.0;
    discrete = false;

    switch (index)
    {
        case octavesParameter:
            step = 1.0 / (2 * maxOctaves);
            break;
        case semitonesParameter:
            step = 1.0 / (2 * maxSemitones);
            break;
        case minVelocityParameter:
        case pedalControllerParameter:
            step = 1.0 / midiValueScale;
            break;
        // The retrigger switch lands here: a step of 1 leaves only the two ends of the range.
        default:
            step = 1.0;
            break;
    }
}

juce::String TransposeMidiProcessor::getParameterText (int index)
{
    switch (index)
    {
        case octavesParameter:
            return MachineParameters::signedText (octaves.load());
        case semitonesParameter:
            return MachineParameters::signedText (semitones.load());
        case minVelocityParameter:
            return juce::String (minVelocity.load());
        default:
            return {};
    }
}

void TransposeMidiProcessor::getState (juce::MemoryBlock& state)
{
    MachineParameters::appendState (*this, state);
}

void TransposeMidiProcessor::setState (const void* data, int sizeInBytes)
{
    MachineParameters::applyState (*this, data, sizeInBytes);
}

//==============================================================================
TransposeMidiProcessor::Settings TransposeMidiProcessor::loadSettings() const noexcept
{
    // The five loads are separate, so a snapshot can mix values from before and after a change on
    // the message thread. What counts is that the copy then stays fixed for the whole block.
    Settings settings;
    settings.octaves = octaves.load (std::memory_order_relaxed);
    settings.semitones = semitones.load (std::memory_order_relaxed);
    settings.minVelocity = minVelocity.load (std::memory_order_relaxed);
    settings.pedalController = pedalController.load (std::memory_order_relaxed);
    settings.retrigger = retrigger.load (std::memory_order_relaxed);
    return settings;
}

// Guards each access to noteOffsets: a negative channel or pitch cast to size_t would become a
// huge index.
bool TransposeMidiProcessor::isTrackedKey (int channel, int pitch) noexcept
{
    return channel >= 0 && channel < numTrackedChannels && isMidiPitch (pitch);
}

int TransposeMidiProcessor::noteOffset (int channel, int pitch) const noexcept
{
    return isTrackedKey (channel, pitch) ? noteOffsets[(size_t) channel][(size_t) pitch] : 0;
}

void TransposeMidiProcessor::noteOn (int channel, int pitch, uint8_t velocity)
{
    // A key the table cannot hold passes unshifted, so that its end finds it again.
    const bool tracked = isTrackedKey (channel, pitch);

    // Velocity 0 is a note end. The shift has to be read before the entry is zeroed: a key 60
    // started with shift 12 must remove output note 72, not 60.
    if (velocity == 0)
    {
        const int shift = noteOffset (channel, pitch);
        if (tracked)
            noteOffsets[(size_t) channel][(size_t) pitch] = 0;

        TarvexFrame::removeNote (outputFrame.notes, channel, pitch + shift);
        return;
    }

    // With a pedal controller set, the switch alone decides and the velocity is not looked at.
    // Without one, the default minimum of 0 lets every start through. One octave up and five
    // semitones down give 12 * 1 - 5 = 7.
    const bool shifted = block.hasPedal() ? switchOn.load (std::memory_order_relaxed) : velocity >= block.minVelocity;
    const int shift = shifted && tracked ? block.shift() : 0;

    // Stored for unshifted starts too, so that a 0 replaces the shift of an earlier start. Two
    // octaves and twelve semitones make at most 36 either way, which fits int8_t.
    if (tracked)
        noteOffsets[(size_t) channel][(size_t) pitch] = (int8_t) shift;

    addOutputNoteBeforeRefresh (channel, pitch + shift, block.hasPedal() && block.retrigger, (float) velocity);
}

void TransposeMidiProcessor::midiMessage (const juce::MidiMessage& message)
{
    // Compared with the block's snapshot, so a controller number changed during the block counts
    // from the next one.
    if (message.isController() && message.getControllerNumber() == block.pedalController)
    {
        const bool on = message.getControllerValue() > switchOnAbove;

        // Compared with the old state before the store below, so only a real change counts: values
        // 70 and then 100 ask for one restart. Several changes within a block also end in a single
        // restart, made with the last state.
        if (on != switchOn.load (std::memory_order_relaxed) && block.retrigger)
            retransposePending = true;

        switchOn.store (on, std::memory_order_relaxed);
        return;
    }

    outputFrame.addMidi (message);
}

// Rebuilds the output from the input notes alone, so output notes without an input note disappear.
// Going through noteOn() applies the new switch state and rewrites each key's entry in
// noteOffsets, which the refresh afterwards relies on.
void TransposeMidiProcessor::restartSoundingNotes (const TarvexFrame& input)
{
    auto& notes = outputFrame.notes;
    notes.clear();

    for (const auto& note : input.notes)
    {
        if (! isMidiPitch (note.pitch))
            continue;

        TarvexFrame::removeNote (notes, note.channel, note.pitch);
        // A velocity that becomes 0 in the cast takes the end branch of noteOn(): the note is not
        // restarted and its shift is zeroed.
        noteOn (note.channel, note.pitch, (uint8_t) note.velocity());
    }
}

void TransposeMidiProcessor::process (juce::AudioBuffer<float>&, TarvexFrame* frame)
{
    // Comes before the null check, so that a clear requested by a setter takes effect even in a
    // block without a frame.
    applyRequestedOutputClear();

    if (frame == nullptr)
        return;

    const auto& input = *frame;
    // Must precede processFrame(), since both handlers read their settings from this member.
    block = loadSettings();

    // Has to run while previousNoteKeys still holds the last block's keys; the next line replaces
    // them with this block's.
    const auto& ended = findEndedNotes (input);
    TarvexFrame::collectNoteKeys (input, previousNoteKeys);
    copyFrameData (input);
    // Emptied so that the output list holds just what midiMessage() passes on; otherwise the
    // pedal's messages could remain in it.
    outputFrame.midi.clear();

    processFrame (input, ended);

    // Done after the handlers, when the final switch state is known, and before the refresh, so
    // that restarted notes are refreshed in this same block.
    if (retransposePending)
    {
        restartSoundingNotes (input);
        retransposePending = false;
    }

    // Output notes without an input note are not refreshed.
    for (const auto& source : input.notes)
    {
        // The shift comes from the table and not from the settings, because a sounding note keeps
        // the one it started with even if the pedal has switched since.
        const int shift = noteOffset (source.channel, source.pitch);
        const int index = TarvexFrame::findNote (outputFrame.notes, source.channel, source.pitch + shift);
        if (index < 0)
            continue;

        auto& note = outputFrame.notes[(size_t) index];
        copyTimbre (note, source);
        // currentPitch() is fractional, so a bend of the input note carries over: 60.5 with a
        // shift of 12 gives 72.5.
        note.updateLevel (source.currentPitch() + (float) shift, source.levelHistory.latest(), input.frameDuration);
    }
}
