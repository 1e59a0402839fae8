#pragma once

// Writes a song as a .tabfx file: the song section (version, texts, track headers, each track's
// events with their notes and controller changes), then the data section (recorded audio and
// frame blocks, sample banks with their sound records and their encoded audio unchanged). A song
// the format cannot hold (more tracks, notes or map entries than its 8-bit counts carry) is
// refused before anything is written.
//
// Threads: message thread.

#include "instruments/song/Song.h"

class TabFxWriter
{
public:
    static constexpr int maxTracks = 128;  // track numbers are written as 8-bit values
    static constexpr int maxEntries = 127; // notes of an event, entries of a note's map

    /** True when the song fits the format. */
    static bool canWrite (const Song& song);

    /** Writes the song; false with nothing written when canWrite() says no. */
    static bool write (juce::OutputStream& output, const Song& song);

private:
    static void writeEvent (juce::OutputStream& out, const Track& track, const TrackEvent& event);
    static void writeNote (juce::OutputStream& out, const TabNote& note);
    static void writeSampleBank (juce::OutputStream& out, int trackIndex, const SampleBank& bank);
    static void writeBlock (juce::OutputStream& out, const juce::MemoryBlock& block);
};
