/*
 * Each block copies the atomic settings into block, drops passed notes whose input ended, looks
 * for a bass candidate, admits the other new notes and then refreshes pitch and level. The bass
 * note is tracked by a pair: bassKey names the note it came from, and bassOutputPitch is the pitch
 * to remove later, which may differ by the octave shift. The candidate is taken before
 * passNewNotes runs, so that the same note is not added twice. Pedal messages change the same pair
 * in midiMessage. Pitch 0 in bassKey means that no bass note is held.
 */
#include "midimachines/BasslineMidiProcessor.h"

#include "midimachines/BassNotes.h"
#include "midimachines/MachineParameters.h"

namespace
{
constexpr int pitchScale = 127;
constexpr int numChannels = 16;
constexpr int pressedAbove = 63; // pedal values 64..127 are pressed

// Both defaults lie 10 semitones above the edition's lowest bass pitch: 28 to 38, and 38 to 48.
int defaultHighestPitchOf (Edition edition)
{
    return edition == Edition::bass ? 38 : 48;
}
} // namespace

BasslineMidiProcessor::BasslineMidiProcessor (Edition edition)
    : MidiProcessor (EditorKind::bassline),
      lowestBassPitch (BassNotes::lowestBassPitch (edition)),
      highestPitch (defaultHighestPitchOf (edition))
{
}

BasslineMidiProcessor::~BasslineMidiProcessor() = default;

//==============================================================================
juce::String BasslineMidiProcessor::getParameterName (int index)
{
    switch (index)
    {
        case highestPitchParameter:
            return "Highest Bass Pitch";
        case velocityThresholdParameter:
            return "Velocity Threshold";
        case octaveParameter:
            return "Octave";
        case onlyBassParameter:
            return "Only Bass";
        case autoBassParameter:
            return "Auto Bass";
        case channelParameter:
            return "Bass MIDI Channel";
        case pedalControllerParameter:
            return "Pedal MIDI CC";
        default:
            return {};
    }
}

double BasslineMidiProcessor::getParameter (int index)
{
    switch (index)
    {
        case highestPitchParameter:
            return highestPitch.load() / (double) pitchScale;
        case velocityThresholdParameter:
            return velocityThreshold.load() / (double) pitchScale;
        case octaveParameter:
            // Octaves -2, -1 and 0 read as 0, 0.5 and 1.
            return (octave.load() - lowestOctave) * 0.5;
        case onlyBassParameter:
            return onlyBass.load() ? 1.0 : 0.0;
        case autoBassParameter:
            return autoBass.load() ? 1.0 : 0.0;
        case channelParameter:
            return channel.load() / (double) numChannels;
        case pedalControllerParameter:
            return pedalController.load() / (double) pitchScale;
        default:
            return 0.0;
    }
}

void BasslineMidiProcessor::setParameter (int index, double value)
{
    // A bad index or NaN returns before the clear request, so it does not silence sounding notes.
    if (index < 0 || index >= numParameters || ! MachineParameters::readNormalised (value))
        return;

    // Bass removal looks on the current channel, so a note started on the old one could otherwise
    // stay behind.
    requestOutputNotesClear();

    switch (index)
    {
        case highestPitchParameter:
            highestPitch = MachineParameters::scaledSetting (value, pitchScale);
            break;
        case velocityThresholdParameter:
            velocityThreshold = MachineParameters::scaledSetting (value, pitchScale);
            break;
        case octaveParameter:
            // The offset undoes the one in getParameter: 0.5 becomes -0.5, and times 2 gives
            // octave -1.
            octave = MachineParameters::scaledSetting (value + 0.5 * lowestOctave, -lowestOctave);
            break;
        case onlyBassParameter:
            onlyBass = MachineParameters::switchSetting (value);
            break;
        case autoBassParameter:
            autoBass = MachineParameters::switchSetting (value);
            break;
        case channelParameter:
            channel = MachineParameters::scaledSetting (value, numChannels);
            break;
        case pedalControllerParameter:
            pedalController = MachineParameters::scaledSetting (value, pitchScale);
            break;
        default:
            break;
    }
}

void BasslineMidiProcessor::getState (juce::MemoryBlock& state)
{
    MachineParameters::appendState (*this, state);
}

void BasslineMidiProcessor::setState (const void* data, int sizeInBytes)
{
    MachineParameters::applyState (*this, data, sizeInBytes);
}

//==============================================================================
BasslineMidiProcessor::Settings BasslineMidiProcessor::loadSettings() const noexcept
{
    Settings settings;
    settings.highestPitch = highestPitch.load (std::memory_order_relaxed);
    settings.velocityThreshold = velocityThreshold.load (std::memory_order_relaxed);
    settings.octave = octave.load (std::memory_order_relaxed);
    settings.onlyBass = onlyBass.load (std::memory_order_relaxed);
    settings.autoBass = autoBass.load (std::memory_order_relaxed);
    settings.channel = channel.load (std::memory_order_relaxed);
    settings.pedalController = pedalController.load (std::memory_order_relaxed);
    return settings;
}

void BasslineMidiProcessor::removeBassChannelNote (int pitch)
{
    // Channel 0 as the bass channel matches any channel.
    TarvexFrame::removeNote (outputFrame.notes, block.channel, pitch);
}

void BasslineMidiProcessor::releaseBassNote()
{
    // bassOutputPitch has a meaning only while the key names a note, so the key is tested first.
    if (bassKey.pitch > 0)
        removeBassChannelNote (bassOutputPitch);

    bassKey = {};
}

const TrackedNote* BasslineMidiProcessor::chooseCandidate (const TarvexFrame& input) const
{
    const auto* lowest = BassNotes::lowestNote (input.notes);
    if (lowest == nullptr)
        return nullptr;

    // Only the single lowest note is tested: if it is too quiet, a louder one above it is not
    // tried.
    const bool inRange =
        lowest->pitch <= block.highestPitch && lowest->levelHistory.latest() >= (float) block.velocityThreshold;

    // Auto mode takes a note only in its first block, so a long note triggers once.
    const bool byAuto = block.autoBass && lowest->frames == 1;
    // The pedal accepts a note of any age, but only while no bass note is held, so later notes do
    // not replace it.
    const bool byPedal = ! block.autoBass && pedalDown.load (std::memory_order_relaxed) && bassKey.pitch == 0;

    if (! inRange || ! (byAuto || byPedal))
        return nullptr;

    // Only a louder note replaces the sounding bass note. The search uses the bass key's pitch,
    // so with an octave shift the sounding note is not found and the candidate is taken.
    const int index = TarvexFrame::findNote (outputFrame.notes, block.channel, bassKey.pitch);
    // Equal levels keep the old note: 80 against 80 is refused, 81 is taken.
    if (index >= 0 && ! (lowest->levelHistory.latest() > outputFrame.notes[(size_t) index].levelHistory.latest()))
        return nullptr;

    return lowest;
}

void BasslineMidiProcessor::takeBassNote (const TrackedNote& candidate)
{
    // The release comes first, while bassOutputPitch still names the old note.
    releaseBassNote();

    bassKey = candidate.key();
    // Pitch 40 at octave -1 sounds at 28.
    bassOutputPitch = candidate.pitch + block.octaveShift();

    // A passed note may already sound at either pitch on the bass channel; removing it keeps the
    // bass note from being doubled.
    removeBassChannelNote (candidate.pitch);
    removeBassChannelNote (bassOutputPitch);
    addOutputNoteBeforeRefresh (block.channel, bassOutputPitch, false, (float) candidate.velocity());
}

void BasslineMidiProcessor::passNewNotes (const TarvexFrame& input)
{
    // In pedal mode with the pedal up, low notes pass even under "Only Bass", so a press has a
    // sounding note to take over.
    const bool lowNotesPass = ! block.autoBass && ! pedalDown.load (std::memory_order_relaxed);

    for (const auto& note : input.notes)
    {
        // An input note is admitted only in its first block, and the bass note was already added
        // by takeBassNote.
        if (note.frames != 1 || note.pitch == bassKey.pitch)
            continue;

        // With limit 48 and lowNotesPass set, 45 passes and 52 is dropped; without it both are
        // dropped.
        if (block.onlyBass && ! (note.pitch <= block.highestPitch && lowNotesPass))
            continue;

        addOutputNoteBeforeRefresh (note.channel, note.pitch, false, note.levelHistory.latest());
    }
}

void BasslineMidiProcessor::midiMessage (const juce::MidiMessage& message)
{
    if (! message.isController() || message.getControllerNumber() != block.pedalController)
    {
        outputFrame.addMidi (message);
        return;
    }

    const bool down = message.getControllerValue() > pressedAbove;
    pedalDown.store (down, std::memory_order_relaxed);

    if (! down)
    {
        releaseBassNote();
        return;
    }

    // The sounding note becomes the held bass.
    const auto* lowest = BassNotes::lowestNote (outputFrame.notes);
    // The limit moves with the octave because these are output notes: 48 at octave -1 becomes 36.
    if (lowest != nullptr && lowest->pitch <= block.highestPitch + block.octaveShift()
        && lowest->channel == block.channel && lowest->levelHistory.latest() >= (float) block.velocityThreshold)
    {
        // The note sounds on without a new start; with its key stored, process no longer removes
        // it when its input ends.
        bassKey = lowest->key();
        bassOutputPitch = lowest->pitch;
    }
}

void BasslineMidiProcessor::process (juce::AudioBuffer<float>&, TarvexFrame* frame)
{
    applyRequestedOutputClear();

    if (frame == nullptr)
        return;

    const auto& input = *frame;
    block = loadSettings();

    // The first block that brings a frame starts with no notes and no bass key.
    if (resetPending)
    {
        outputFrame.notes.clear();
        bassKey = {};
        resetPending = false;
    }

    // The ended notes are found before previousNoteKeys is overwritten with this block's keys.
    const auto& ended = findEndedNotes (input);
    TarvexFrame::collectNoteKeys (input, previousNoteKeys);
    copyFrameData (input);
    // Emptied so that messages enter the output through midiMessage, which holds back the pedal
    // controller's.
    outputFrame.midi.clear();
    outputFrame.lowestPitch = (uint8_t) lowestBassPitch;
    outputFrame.highestPitch = (uint8_t) juce::jlimit (0, 127, block.highestPitch);

    // The bass note outlives the input note that started it.
    for (const auto& key : ended)
        if (key != bassKey)
            TarvexFrame::removeNote (outputFrame.notes, key.channel, key.pitch);

    if (const auto* candidate = chooseCandidate (input))
        takeBassNote (*candidate);

    passNewNotes (input);
    processFrame (input, ended);

    // A note without an input note is held: it keeps its own pitch and level.
    forEachOutputNote (input, [&] (TrackedNote& note, const TrackedNote* source) {
        if (source == nullptr)
        {
            note.updateLevel (note.currentPitch(), note.levelHistory.latest(), input.frameDuration);
            return;
        }

        copyTimbre (note, *source);
        // A bass note at its key's pitch ignores bends: an input at 40.3 leaves it at 40, while a
        // passed note follows to 40.3.
        const float pitch = note.pitch == bassKey.pitch ? (float) note.pitch : source->currentPitch();
        note.updateLevel (pitch, source->levelHistory.latest(), input.frameDuration);
    });
}
