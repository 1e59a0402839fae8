#pragma once

// A file format that carries a song: reads a song from a stream and writes one. TabFxFormat is
// the one kind.
//
// Threads: message thread (file reading and writing); a format object keeps no state between
// calls beyond its options.

#include "instruments/song/Song.h"

class ScoreFormat
{
public:
    virtual ~ScoreFormat() = default;

    /** A new song read from the stream, or null with the reason in `error`; a failed read keeps
        nothing. With headersOnly, reading stops before the first track's events. */
    virtual Song::Ptr read (juce::InputStream& input, bool headersOnly, juce::String& error) = 0;

    /** Writes the song; false (with nothing written) when the format cannot hold it. */
    virtual bool write (juce::OutputStream& output, const Song& song) = 0;
};
