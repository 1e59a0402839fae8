/*
 * Keeps notes sounding after their input ends while a pedal controller is down, or forwards
 * controllers as sustain messages, depending on the type. Each block takes a copy of the settings,
 * feeds note and MIDI events to the handlers, then refreshes every output note. heldKeys lists the
 * notes that sound only because of the pedal. Since notes are delivered before MIDI, a pedal
 * change affects note starts and ends from the next block on.
 */
#include "midimachines/SustainMidiProcessor.h"

#include "midimachines/MachineParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int typeScale = 100;
constexpr int pedalControllerScale = 128;
constexpr int pressedAbove = 63; // pedal values 64..127 are pressed
constexpr int sustainControllerNumber = 64;
constexpr uint8_t controllerStatus = 0xB0;
} // namespace

SustainMidiProcessor::SustainMidiProcessor()
    : MidiProcessor (EditorKind::sustain)
{
    heldKeys.reserve (maxHeldKeys);
}

SustainMidiProcessor::~SustainMidiProcessor() = default;

//==============================================================================
juce::String SustainMidiProcessor::getParameterName (int index)
{
    switch (index)
    {
        case typeParameter:
            return "Sustain Type";
        case controllerParameter:
            return "Sustain CC";
        default:
            return {};
    }
}

double SustainMidiProcessor::getParameter (int index)
{
    switch (index)
    {
        case typeParameter:
            // Type n reads back as n / 100, which setParameter rounds to n again, so saved state
            // restores the same type.
            return sustainType.load() / (double) typeScale;
        case controllerParameter:
            return pedalController.load() / (double) pedalControllerScale;
        default:
            return 0.0;
    }
}

void SustainMidiProcessor::setParameter (int index, double value)
{
    if (! MachineParameters::readNormalised (value))
        return;

    switch (index)
    {
        case typeParameter:
            // Scaling yields 0 to 100, far more steps than there are types, so the result is
            // clamped before it is stored.
            sustainType = juce::jlimit ((int) SustainType::none, (int) SustainType::forwardController,
                                        MachineParameters::scaledSetting (value, typeScale));
            break;
        case controllerParameter:
            pedalController = MachineParameters::scaledSetting (value, pedalControllerScale);
            break;
        default:
            break;
    }
}

void SustainMidiProcessor::getState (juce::MemoryBlock& state)
{
    MachineParameters::appendState (*this, state);
}

void SustainMidiProcessor::setState (const void* data, int sizeInBytes)
{
    MachineParameters::applyState (*this, data, sizeInBytes);
}

//==============================================================================
bool SustainMidiProcessor::holds() const noexcept
{
    return pedalDown && (blockType == SustainType::holdReleased || blockType == SustainType::holdAndBlock);
}

void SustainMidiProcessor::holdKey (int channel, int pitch)
{
    const NoteKey key { channel, pitch };

    // One entry per key is enough, and duplicates would use up the reserved space.
    if (std::find (heldKeys.begin(), heldKeys.end(), key) != heldKeys.end())
        return;

    // The list keeps its reserved storage: a note that finds it full ends now instead.
    if ((int) heldKeys.size() >= maxHeldKeys)
    {
        TarvexFrame::removeNote (outputFrame.notes, channel, pitch);
        return;
    }

    heldKeys.push_back (key);
}

void SustainMidiProcessor::releaseHeldNotes()
{
    // Leaves heldKeys filled; midiMessage clears it right after this call.
    for (const auto& key : heldKeys)
        TarvexFrame::removeNote (outputFrame.notes, key.channel, key.pitch);
}

void SustainMidiProcessor::noteOn (int channel, int pitch, uint8_t velocity)
{
    if (velocity == 0)
    {
        // A held note stays in the output list and is only recorded here, for removal when the
        // pedal rises.
        if (holds())
            holdKey (channel, pitch);
        else
            TarvexFrame::removeNote (outputFrame.notes, channel, pitch);
        return;
    }

    // In this mode new notes are ignored while the pedal is down, and those already sounding
    // continue.
    if (blockType == SustainType::holdAndBlock && pedalDown)
        return;

    addOutputNoteBeforeRefresh (channel, pitch, true, (float) velocity);
    // The key is being played again, so it must leave the list; otherwise raising the pedal would
    // cut a note whose input still sounds.
    heldKeys.erase (std::remove (heldKeys.begin(), heldKeys.end(), NoteKey { channel, pitch }), heldKeys.end());
}

void SustainMidiProcessor::midiMessage (const juce::MidiMessage& message)
{
    if (! message.isController())
    {
        outputFrame.addMidi (message);
        return;
    }

    const int value = message.getControllerValue();

    if (blockType == SustainType::forwardController)
    {
        // The low four bits carry the channel: a message starting with 0xB2 gives 0xB2, 64 and its
        // own value.
        const uint8_t copy[3] = { (uint8_t) (controllerStatus | (message.getRawData()[0] & 0x0f)),
                                  (uint8_t) sustainControllerNumber, (uint8_t) (value & 0x7f) };
        outputFrame.addMidi (copy, 3);
    }

    if (blockType != SustainType::none && message.getControllerNumber() == blockController)
    {
        const bool down = value > pressedAbove;
        // Repeated values on the same side of the threshold, such as 70 then 90, change nothing.
        // The pedal's own message is not passed on in either case.
        if (down == pedalDown)
            return;

        pedalDown = down;
        pedalDisplay.store (down, std::memory_order_relaxed);

        if (! down && (blockType == SustainType::holdReleased || blockType == SustainType::holdAndBlock))
            releaseHeldNotes();

        // Cleared on both edges, so each pedal press starts with an empty list.
        heldKeys.clear();
        return;
    }

    outputFrame.addMidi (message);
}

bool SustainMidiProcessor::suppressesBends() const noexcept
{
    const bool several = outputFrame.notes.size() >= 2;

    switch (blockType)
    {
        case SustainType::none:
            return false;
        case SustainType::holdReleased:
            return several;
        default:
            return several || pedalDown;
    }
}

void SustainMidiProcessor::process (juce::AudioBuffer<float>&, TarvexFrame* frame)
{
    applyRequestedOutputClear();

    if (frame == nullptr)
        return;

    const auto& input = *frame;
    // Read once per block, so a setter on another thread cannot change the type or controller
    // between two events.
    blockType = getSustainType();
    blockController = pedalController.load (std::memory_order_relaxed);

    const auto& ended = findEndedNotes (input);
    TarvexFrame::collectNoteKeys (input, previousNoteKeys);
    copyFrameData (input);
    // copyFrameData brought the input's messages along. midiMessage adds back those that should
    // pass; without this clear they would appear twice and pedal messages would slip through.
    outputFrame.midi.clear();

    processFrame (input, ended);

    // Evaluated after processFrame, so it counts this block's note changes and sees the new pedal
    // state.
    const bool wholeSemitones = suppressesBends();

    // A held note (no input note) goes on with its own pitch and level.
    forEachOutputNote (input, [&] (TrackedNote& note, const TrackedNote* source) {
        if (source == nullptr)
        {
            note.updateLevel (note.currentPitch(), note.levelHistory.latest(), input.frameDuration);
            return;
        }

        copyTimbre (note, *source);
        const float pitch = source->currentPitch();
        // With bends suppressed the pitch snaps to the nearest semitone: 60.4 becomes 60 and 60.6
        // becomes 61. Otherwise the fractional pitch passes through.
        note.updateLevel (wholeSemitones ? std::floor (pitch + 0.5f) : pitch, source->levelHistory.latest(),
                          input.frameDuration);
    });
}
