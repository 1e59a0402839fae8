#include "MidiReport.h"

#include "OutputFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

namespace
{
constexpr int middleCOctave = 4; // MIDI note 60 is C4, so 28 is E1
constexpr int bendCentre = 8192;
constexpr int trackNameMetaType = 3;
constexpr int smfHeaderLength = 6;
constexpr short smfFormat = 1; // tracks played together

/** A number in a MIDI file's variable length: seven bits a byte, the highest first, a set top bit
    on every byte but the last. */
void writeVariableLength (juce::OutputStream& out, std::uint32_t value)
{
    std::uint8_t bytes[5];
    int count = 0;

    do
    {
        bytes[count++] = (std::uint8_t) (value & 0x7f);
        value >>= 7;
    } while (value > 0);

    while (count > 1)
        out.writeByte ((char) (bytes[--count] | 0x80));

    out.writeByte ((char) bytes[0]);
}

juce::String formatTime (double ms)
{
    return juce::String (ms, 1).paddedLeft (' ', 9) + " ms";
}

juce::String channelText (const juce::MidiMessage& message)
{
    return "ch " + juce::String (message.getChannel());
}

/** "E1 (28)". */
juce::String describePitch (int pitch)
{
    return juce::MidiMessage::getMidiNoteName (pitch, true, true, middleCOctave) + " (" + juce::String (pitch) + ")";
}

/** One listing line for a message at timeMs. */
juce::String describeMessage (const juce::MidiMessage& message, double timeMs)
{
    // Time, kind, what it says, channel: "   46.4 ms  note-on   E1 (28)  velocity 127    ch 1".
    const auto line = [&message, timeMs] (const juce::String& kind, const juce::String& detail) {
        return formatTime (timeMs) + "  " + kind.paddedRight (' ', 10) + detail.paddedRight (' ', 26)
               + channelText (message);
    };

    if (message.isNoteOn() || message.isNoteOff())
        return line (message.isNoteOn() ? "note-on" : "note-off",
                     describePitch (message.getNoteNumber()).paddedRight (' ', 9) + "velocity "
                         + juce::String (message.getVelocity()));

    if (message.isPitchWheel())
    {
        const int offset = message.getPitchWheelValue() - bendCentre;
        return line ("bend", (offset > 0 ? "+" : "") + juce::String (offset) + " (-8192 to +8191)");
    }

    if (message.isController())
        return line ("control", juce::String (message.getControllerNumber()) + " = "
                                    + juce::String (message.getControllerValue()));

    if (message.isChannelPressure())
        return line ("pressure", juce::String (message.getChannelPressureValue()));

    if (message.isAftertouch())
        return line ("key press", describePitch (message.getNoteNumber()).paddedRight (' ', 9)
                                      + juce::String (message.getAfterTouchValue()));

    if (message.isProgramChange())
        return line ("program", juce::String (message.getProgramChangeNumber()));

    return formatTime (timeMs) + "  " + juce::String ("bytes").paddedRight (' ', 10)
           + juce::String::toHexString (message.getRawData(), message.getRawDataSize());
}
} // namespace

MidiReport::MidiReport (const RecordedMidi& recorded, double rate, juce::int64 end)
    : midi (recorded),
      sampleRate (rate),
      endSample (std::max (end, recorded.getLastSample()))
{
    // Each note-on still waiting for its note-off (per channel and pitch, in order) is closed at
    // the recording's last sample.
    std::multiset<std::pair<int, int>> sounding; // (channel, pitch)

    midi.forEach ([&sounding] (const RecordedMidi::Message& recordedMessage) {
        const auto message = recordedMessage.toMidiMessage();
        const auto key = std::make_pair (message.getChannel(), message.getNoteNumber());

        if (message.isNoteOn())
            sounding.insert (key);
        else if (const auto found = sounding.find (key); message.isNoteOff() && found != sounding.end())
            sounding.erase (found);
    });

    closing.assign (sounding.begin(), sounding.end());
}

template <typename Visit>
void MidiReport::forEachMessage (Visit&& visit) const
{
    midi.forEach (visit);

    for (const auto& [channel, pitch] : closing)
    {
        const auto noteOff = juce::MidiMessage::noteOff (channel, pitch);
        visit (RecordedMidi::Message { endSample, noteOff.getRawData(), noteOff.getRawDataSize() });
    }
}

bool MidiReport::writeListing (std::ostream& out) const
{
    bool any = false;

    forEachMessage ([&] (const RecordedMidi::Message& message) {
        out << describeMessage (message.toMidiMessage(), toMs ((double) message.sample)) << '\n';
        any = true;
    });

    return any;
}

juce::String MidiReport::describeNotes (const std::vector<int>& pitches)
{
    juce::StringArray names;

    for (const int pitch : pitches)
        names.add (describePitch (pitch));

    auto text = juce::String (names.size()) + (names.size() == 1 ? " note" : " notes");

    if (! names.isEmpty())
        text << ": " << names.joinIntoString (", ");

    return text;
}

juce::String MidiReport::getNoteSummary() const
{
    std::vector<int> pitches;

    midi.forEach ([&pitches] (const RecordedMidi::Message& recordedMessage) {
        if (const auto message = recordedMessage.toMidiMessage(); message.isNoteOn())
            pitches.push_back (message.getNoteNumber());
    });

    auto text = describeNotes (pitches);

    if (! closing.empty())
    {
        juce::StringArray closed;

        for (const auto& key : closing)
            closed.add (describePitch (key.second));

        text << "\nstill sounding when the recording ended, closed there: " << closed.joinIntoString (", ");
    }

    return text;
}

juce::MemoryBlock MidiReport::makeMidiFile (const juce::String& trackName) const
{
    juce::MemoryOutputStream track;
    int lastTick = 0;
    std::uint8_t lastStatus = 0;
    bool first = true;

    // Each event: its distance in ticks from the one before, then its bytes, the status byte left
    // out where it repeats the one before (running status), a system exclusive message's length
    // after its first byte.
    const auto writeEvent = [&] (int tick, const std::uint8_t* bytes, int size) {
        writeVariableLength (track, (std::uint32_t) std::max (0, tick - lastTick));
        lastTick = tick;
        const auto status = bytes[0];

        if (status == lastStatus && (status & 0xf0) != 0xf0 && size > 1 && ! first)
        {
            ++bytes;
            --size;
        }
        else if (status == 0xf0)
        {
            track.writeByte ((char) status);
            ++bytes;
            --size;
            writeVariableLength (track, (std::uint32_t) size);
        }

        track.write (bytes, (size_t) size);
        lastStatus = status;
        first = false;
    };

    for (const auto& meta : { juce::MidiMessage::textMetaEvent (trackNameMetaType, trackName),
                              juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarterNote) })
        writeEvent (0, meta.getRawData(), meta.getRawDataSize());

    forEachMessage ([&] (const RecordedMidi::Message& message) {
        if (message.size > 0)
            writeEvent ((int) std::round ((double) message.sample / sampleRate * ticksPerSecond), message.bytes,
                        message.size);
    });

    const auto endOfTrack = juce::MidiMessage::endOfTrack();
    track.writeByte (0);
    track.write (endOfTrack.getRawData(), (size_t) endOfTrack.getRawDataSize());

    juce::MemoryOutputStream file;
    file.write ("MThd", 4);
    file.writeIntBigEndian (smfHeaderLength);
    file.writeShortBigEndian (smfFormat);
    file.writeShortBigEndian (1); // one track
    file.writeShortBigEndian ((short) ticksPerQuarterNote);
    file.write ("MTrk", 4);
    file.writeIntBigEndian ((int) track.getDataSize());
    file << track;
    return file.getMemoryBlock();
}

juce::Result MidiReport::writeMidiFile (const juce::File& file, const juce::String& trackName) const
{
    const auto bytes = makeMidiFile (trackName);
    return OutputFile::write (file, bytes.getData(), bytes.getSize());
}
