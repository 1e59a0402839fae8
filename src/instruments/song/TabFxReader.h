#pragma once

// Reads a .tabfx file into a new Song. The whole stream is taken into memory first, so every
// count and length in the file is checked against what is left of it before anything is
// allocated or looped over: a file that claims more than it holds, ends inside a record, states a
// newer version, names a track it does not have or holds sounds longer than its audio is refused
// with a message, and nothing of it is kept. Values are range-checked (loop points within their
// sound, string counts within a tuning). Sample banks are read by TabFxBankReader, the bytes
// through TabFxCursor.
//
// Threads: message thread (allocates, decodes Ogg Vorbis).

#include "instruments/song/Song.h"
#include "instruments/song/TabFxBankReader.h"
#include "instruments/song/TabFxCursor.h"

class TabFxReader : private TabFxCursor
{
public:
    /** The largest file read (bytes). */
    static constexpr juce::int64 maxFileBytes = 1 << 30;

    /** The longest sound or groove (samples). */
    static constexpr int maxSoundSamples = TabFxBankReader::maxSoundSamples;

    /** A new song, or null with the reason in `error`. stereoSounds chooses StereoSound over
        MonoSound for the sounds of sample banks; headersOnly stops before the first events. */
    static Song::Ptr read (juce::InputStream& input, bool stereoSounds, bool headersOnly, juce::String& error);

private:
    TabFxReader (const juce::MemoryBlock& file, bool stereoSounds);

    Song::Ptr readSong (bool headersOnly);
    void readTrackHeader (Track& track);
    void readEvents();
    std::unique_ptr<TrackEvent> readEvent (Track& track);
    TabNote readNote (const Tuning& tuning);
    void readDataSection();
    Track& dataTrack (int index);

    bool stereo;
    Song::Ptr song;
};
