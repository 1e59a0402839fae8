#pragma once

// The .tabfx format: a song section (texts, track headers with tunings, the tracks' events with
// their fretted notes and controller changes) closed by an end tag, then a data section with the
// tracks' recorded audio and frame blocks and their sample banks, whose sounds and grooves share
// one Ogg Vorbis stream. Reading is done by TabFxReader, writing by TabFxWriter.
//
// Threads: message thread.

#include "instruments/song/ScoreFormat.h"

class TabFxFormat : public ScoreFormat
{
public:
    /** Sounds of sample banks are read as StereoSounds when set, else as MonoSounds. */
    explicit TabFxFormat (bool readStereoSounds = false)
        : stereoSounds (readStereoSounds)
    {
    }

    Song::Ptr read (juce::InputStream& input, bool headersOnly, juce::String& error) override;
    bool write (juce::OutputStream& output, const Song& song) override;

    bool stereoSounds = false;
};
