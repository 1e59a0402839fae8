#include "MidiReport.h"

#include "OutputFile.h"

#include <cmath>
#include <set>
#include <string>

namespace
{
constexpr int middleCOctave = 4; // MIDI note 60 is C4, so 28 is E1
constexpr int bendCentre = 8192;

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

MidiReport::MidiReport (const juce::MidiMessageSequence& midiToReport, double rate, juce::int64 endSample)
    : midi (midiToReport),
      sampleRate (rate)
{
    // Each note-on still waiting for its note-off (per channel and pitch, in order) is closed at
    // the recording's last sample.
    std::multiset<std::pair<int, int>> sounding; // (channel, pitch)

    for (const auto* holder : midi)
    {
        const auto& message = holder->message;
        const auto key = std::make_pair (message.getChannel(), message.getNoteNumber());

        if (message.isNoteOn())
            sounding.insert (key);
        else if (const auto found = sounding.find (key); message.isNoteOff() && found != sounding.end())
            sounding.erase (found);
    }

    const auto end = juce::jmax ((double) endSample, midi.getEndTime());

    for (const auto& [channel, pitch] : sounding)
    {
        midi.addEvent (juce::MidiMessage::noteOff (channel, pitch), end);
        closedAtTheEnd.add (describePitch (pitch));
    }

    midi.updateMatchedPairs();
}

juce::String MidiReport::getListing() const
{
    // Gathered where appending takes time in line with what is appended (a juce::String makes
    // room for each piece anew, copying all the text so far), and made a string once.
    std::string text;

    for (const auto* holder : midi)
        text.append (describeMessage (holder->message, toMs (holder->message.getTimeStamp())).toStdString())
            .append (1, '\n');

    return juce::String::fromUTF8 (text.data(), (int) text.size());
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

    for (const auto* holder : midi)
        if (holder->message.isNoteOn())
            pitches.push_back (holder->message.getNoteNumber());

    auto text = describeNotes (pitches);

    if (! closedAtTheEnd.isEmpty())
        text << "\nstill sounding when the recording ended, closed there: " << closedAtTheEnd.joinIntoString (", ");

    return text;
}

juce::Result MidiReport::writeMidiFile (const juce::File& file, const juce::String& trackName) const
{
    juce::MidiMessageSequence track;

    auto name = juce::MidiMessage::textMetaEvent (3, trackName);
    name.setTimeStamp (0.0);
    track.addEvent (name);

    auto tempo = juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarterNote);
    tempo.setTimeStamp (0.0);
    track.addEvent (tempo);

    for (const auto* holder : midi)
    {
        auto message = holder->message;
        message.setTimeStamp (std::round (message.getTimeStamp() / sampleRate * ticksPerSecond));
        track.addEvent (message);
    }

    track.updateMatchedPairs();

    juce::MidiFile smf;
    smf.setTicksPerQuarterNote (ticksPerQuarterNote);
    smf.addTrack (track);

    juce::MemoryOutputStream bytes;

    if (! smf.writeTo (bytes, 1))
        return juce::Result::fail ("cannot write the MIDI file " + file.getFullPathName());

    if (const auto written = OutputFile::write (file, bytes.getData(), bytes.getDataSize()); written.failed())
        return written;

    return juce::Result::ok();
}
