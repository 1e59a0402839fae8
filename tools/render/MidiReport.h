#pragma once

// What a render's MIDI says, for people and for other programs: a listing with one line per
// message (time in ms, note-on or note-off with the pitch's name and number, velocity, pitch
// bends, controllers and pressure), a one-line summary of the notes sent, and a standard MIDI
// file (format 1, one track, 960 ticks per quarter note at 120 beats per minute, so a tick is
// 1/1920 s). A note still sounding when the recording ends is closed there, with a note-off at
// the recording's last sample, so that every note-on of the file has its note-off. The listing
// and the file are made from the recorded MIDI message by message, without a copy of it: the
// listing goes out line by line, and the file takes no more memory than its own bytes.
//
// Message thread; plain data.

#include "RecordedMidi.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <ostream>
#include <utility>
#include <vector>

class MidiReport
{
public:
    static constexpr int ticksPerQuarterNote = 960;
    static constexpr int microsecondsPerQuarterNote = 500000; // 120 beats per minute
    static constexpr double ticksPerSecond = ticksPerQuarterNote * 1.0e6 / microsecondsPerQuarterNote;

    /** midi: timestamps in samples at sampleRate; endSample: where the recording ended, at or
        after the last message. The MIDI is read, not copied: it must outlive the report. */
    MidiReport (const RecordedMidi& midi, double sampleRate, juce::int64 endSample);

    /** Writes one line per message; false when there is no message. */
    bool writeListing (std::ostream& out) const;

    /** The notes sent, "15 notes: E1 (28), E1 (28), G1 (31), ...", and the notes the recording's
        end closed. */
    juce::String getNoteSummary() const;

    /** "15 notes: E1 (28), E1 (28), G1 (31), ..." for these pitches. */
    static juce::String describeNotes (const std::vector<int>& pitches);

    /** The standard MIDI file's bytes, the track named trackName (the same bytes as JUCE's
        juce::MidiFile writes of these messages, each of which as the plug-in sent it). */
    juce::MemoryBlock makeMidiFile (const juce::String& trackName) const;

    /** Writes the standard MIDI file as OutputFile writes (a regular file is replaced only once
        the new one is written whole; a device, pipe or link is written through). */
    juce::Result writeMidiFile (const juce::File& file, const juce::String& trackName) const;

private:
    double toMs (double samples) const noexcept { return samples * 1000.0 / sampleRate; }

    /** Hands every message to visit (const RecordedMidi::Message&), then the note-offs that close
        the notes still sounding at the end. */
    template <typename Visit>
    void forEachMessage (Visit&& visit) const;

    const RecordedMidi& midi;
    double sampleRate;
    juce::int64 endSample;
    std::vector<std::pair<int, int>> closing; // (channel, pitch) of the notes the end closes
};
