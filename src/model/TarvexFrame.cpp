#include "model/TarvexFrame.h"

#include "model/MidiAppend.h"

#include <cmath>

namespace
{
constexpr uint8_t noteOffStatus = 0x80;
constexpr uint8_t noteOnStatus = 0x90;
constexpr uint8_t keyPressureStatus = 0xA0;
constexpr uint8_t pitchBendStatus = 0xE0;
constexpr int pitchBendCentre = 8192;
constexpr double maxBendRatio = 0.9999;

uint8_t channelNibble (int channel) noexcept
{
    if (channel <= 0)
        return 0;
    if (channel > 16)
        return 15;
    return (uint8_t) (channel - 1);
}

bool isMidiPitch (int pitch) noexcept
{
    return pitch >= 0 && pitch <= 127;
}

void addMessage (juce::MidiBuffer& out, uint8_t status, int channel, int data1, int data2)
{
    // After the frame's own MIDI, all at sample 0.
    const uint8_t bytes[3] = { (uint8_t) (status | channelNibble (channel)), (uint8_t) (data1 & 0x7f),
                               (uint8_t) (data2 & 0x7f) };
    MidiAppend::event (out, bytes, 3, 0);
}

void addPitchBend (juce::MidiBuffer& out, int channel, int value)
{
    addMessage (out, pitchBendStatus, channel, value & 0x7f, (value >> 7) & 0x7f);
}

int bendValue (const TrackedNote& note, int range) noexcept
{
    const float bend = note.pitchHistory.latest() - (float) note.pitch;
    double ratio = (double) bend / (double) range;
    if (std::isnan (ratio))
        return pitchBendCentre;
    ratio = juce::jlimit (-maxBendRatio, maxBendRatio, ratio);
    return (int) std::floor ((ratio + 1.0) * 0.5 * 16384.0 + 0.5);
}

/** The note holding a key, or nullptr. */
const TrackedNote* findHolder (const std::vector<TrackedNote>& notes, const NoteKey& key) noexcept
{
    const int index = TarvexFrame::findNote (notes, key.channel, key.pitch);
    return index < 0 ? nullptr : &notes[(size_t) index];
}

void addNoteSection (const TarvexFrame& frame, const TrackedNote& note, juce::MidiBuffer& out)
{
    if (! isMidiPitch (note.pitch))
        return;

    if (note.frames == 1)
    {
        addPitchBend (out, note.channel, pitchBendCentre);
        addMessage (out, noteOnStatus, note.channel, note.pitch, note.velocity());
    }

    if (frame.afterTouch)
        addMessage (out, keyPressureStatus, note.channel, note.pitch, note.velocity());

    if (frame.pitchBendRange > 0 && frame.notes.size() == 1)
        addPitchBend (out, note.channel, bendValue (note, frame.pitchBendRange));
}

void addNoteOff (juce::MidiBuffer& out, const NoteKey& key)
{
    if (isMidiPitch (key.pitch))
        addMessage (out, noteOffStatus, key.channel, key.pitch, 0);
}

void copyMidi (const juce::MidiBuffer& source, juce::MidiBuffer& destination, int bytes)
{
    // A byte copy into the destination's existing storage; MidiBuffer's own assignment would
    // allocate a fresh block every time.
    destination.data.clearQuick();
    destination.data.addArray (source.data.begin(), juce::jlimit (0, source.data.size(), bytes));
}
} // namespace

TarvexFrame::TarvexFrame()
{
    notes.reserve (maxNotes);
    endedNotes.reserve (maxNotes);
    midi.ensureSize (maxMidiBytes);
}

TarvexFrame::TarvexFrame (const TarvexFrame& other)
    : TarvexFrame()
{
    copyFrom (other);
}

TarvexFrame& TarvexFrame::operator= (const TarvexFrame& other)
{
    copyFrom (other);
    return *this;
}

void TarvexFrame::copyFrom (const TarvexFrame& other)
{
    if (&other == this)
        return;

    notes = other.notes; // reuses capacity; renderers are shared
    analysis = other.analysis;
    copyMidi (other.midi, midi, other.midi.data.size());
    legato = other.legato;
    afterTouch = other.afterTouch;
    pitchBendRange = other.pitchBendRange;
    lowestPitch = other.lowestPitch;
    highestPitch = other.highestPitch;
    frameDuration = other.frameDuration;
    inputEnvelope = other.inputEnvelope;
    midiDropped = other.midiDropped;
    endedNotes = other.endedNotes;
}

bool TarvexFrame::addMidi (const juce::MidiMessage& message)
{
    return addMidi (message.getRawData(), message.getRawDataSize());
}

bool TarvexFrame::addMidi (const void* bytes, int numBytes)
{
    if (numBytes <= 0)
        return false;

    if (numBytes > maxMidiBytes || midi.data.size() + storedMidiBytes (numBytes) > maxMidiBytes)
    {
        ++midiDropped;
        return false;
    }

    MidiAppend::event (midi, bytes, numBytes, 0);
    return true;
}

juce::String TarvexFrame::midiCeilingNotice()
{
    return "MIDI messages were dropped: what the rack sends in one block holds at most "
           + juce::String (maxMidiMessages) + " control changes (or other messages of three bytes, "
           + juce::String (maxMidiBytes)
           + " bytes of MIDI), as much as a host's MIDI port carries beside the notes. Later drops are not said.";
}

int TarvexFrame::fittingMidiBytes (const juce::MidiBuffer& buffer, int bytes, int& messagesPast) noexcept
{
    int fitting = 0;
    messagesPast = 0;

    for (const auto event : buffer)
    {
        if (messagesPast == 0 && fitting + storedMidiBytes (event.numBytes) <= bytes)
            fitting += storedMidiBytes (event.numBytes);
        else
            ++messagesPast;
    }

    return fitting;
}

void TarvexFrame::collectNoteKeys (const TarvexFrame& frame, std::vector<NoteKey>& keys)
{
    keys.clear();
    for (const auto& note : frame.notes)
        keys.push_back (note.key());
}

int TarvexFrame::findNote (const std::vector<TrackedNote>& list, int channel, int pitch) noexcept
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].matches (channel, pitch))
            return (int) i;
    return -1;
}

bool TarvexFrame::removeNote (std::vector<TrackedNote>& list, int channel, int pitch, std::vector<TrackedNote>* removed)
{
    const int index = findNote (list, channel, pitch);
    if (index < 0)
        return false;

    if (removed != nullptr)
        removed->push_back (list[(size_t) index]);

    list.erase (list.begin() + index);
    return true;
}

void TarvexFrame::toMidi (const TarvexFrame& frame, const std::vector<NoteKey>& previousKeys, juce::MidiBuffer& out,
                          int midiBytes)
{
    copyMidi (frame.midi, out, midiBytes);

    if (! frame.legato)
    {
        for (const auto& key : previousKeys)
        {
            const auto* holder = findHolder (frame.notes, key);
            if (holder == nullptr || holder->frames == 1)
                addNoteOff (out, key);
        }

        for (const auto& note : frame.notes)
            addNoteSection (frame, note, out);

        return;
    }

    frame.endedNotes.clear();

    for (const auto& key : previousKeys)
    {
        const auto* holder = findHolder (frame.notes, key);
        if (holder == nullptr)
            frame.endedNotes.push_back (key);
        else if (holder->frames == 1)
            addNoteOff (out, key);
    }

    for (const auto& note : frame.notes)
        addNoteSection (frame, note, out);

    for (const auto& key : frame.endedNotes)
        if (findHolder (frame.notes, key) == nullptr)
            addNoteOff (out, key);
}
