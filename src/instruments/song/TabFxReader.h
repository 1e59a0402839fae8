#pragma once

// Reads a .tabfx file into a new Song. The whole stream is taken into memory first, so every
// count and length in the file is checked against what is left of it before anything is
// allocated or looped over: a file that claims more than it holds, ends inside a record, states a
// newer version, names a track it does not have or holds sounds longer than its audio is refused
// with a message, and nothing of it is kept. Values are range-checked (loop points within their
// sound, string counts within a tuning).
//
// Threads: message thread (allocates, decodes Ogg Vorbis).

#include "instruments/song/Song.h"

#include <set>
#include <vector>

class TabFxReader
{
public:
    /** The largest file read (bytes). */
    static constexpr juce::int64 maxFileBytes = 1 << 30;

    /** The longest sound or groove (samples): about six minutes at 44.1 kHz. */
    static constexpr int maxSoundSamples = 1 << 24;

    /** The most decoded sample values (frames times channels) one bank may hold. */
    static constexpr juce::int64 maxBankValues = (juce::int64) 1 << 28;

    /** A new song, or null with the reason in `error`. stereoSounds chooses StereoSound over
        MonoSound for the sounds of sample banks; headersOnly stops before the first events. */
    static Song::Ptr read (juce::InputStream& input, bool stereoSounds, bool headersOnly, juce::String& error);

private:
    TabFxReader (const juce::MemoryBlock& file, bool stereoSounds);

    /** One sound record as the file gives it, before it becomes a sound or a groove. */
    struct SoundRecord
    {
        int32_t length = 0;
        std::set<int32_t> positions;
        int32_t channel = 0, lowKey = 0, highKey = 0, rootKey = 0, lowVelocity = 0, highVelocity = 0;
        int32_t loopStart = 0, loopEnd = 0, tuneCents = 0, auxValue = 0;
    };

    Song::Ptr readSong (bool headersOnly);
    void readTrackHeader (Track& track);
    void readEvents();
    std::unique_ptr<TrackEvent> readEvent (Track& track);
    TabNote readNote (const Tuning& tuning);
    void readDataSection();
    Track& dataTrack (int index);
    void readSampleBank();
    SoundRecord readSoundRecord();
    void addToBank (SampleBank& bank, const SoundRecord& record);
    void decode (SampleBank& bank);
    std::unique_ptr<juce::MemoryBlock> readBlock();

    // Primitive reads; each refuses the file when it runs past the end.
    bool atEnd() const noexcept { return position >= size; }
    size_t remaining() const noexcept { return size - position; }
    const uint8_t* take (size_t count);
    int8_t readInt8() { return (int8_t) *take (1); }
    uint8_t readUInt8() { return *take (1); }
    int16_t readInt16();
    int32_t readInt32();
    uint32_t readUInt32();
    float readFloat();
    juce::String readString();

    [[noreturn]] static void refuse (const juce::String& reason);

    const uint8_t* data;
    size_t size;
    size_t position = 0;
    bool stereo;
    Song::Ptr song;
};
