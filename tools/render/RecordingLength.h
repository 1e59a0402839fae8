#pragma once

// What a WAV or FLAC recording really holds, checked against what its header says before a
// sample is read. JUCE's readers believe the header: a WAV written through a pipe (sox, ffmpeg,
// arecord) carries a placeholder data size (0xFFFFFFFF, 0x7FFFF000) that they read as hours of
// audio, a file cut short keeps the length it had, and past the end they give silence; a
// channel count of thousands (one flipped byte) sends JUCE's WAV reader into a loop that never
// ends. So:
//  - a header whose channel count, sample size or rate no recording has is refused;
//  - a WAV holds what lies between its data chunk's start and the end of the file, whole sample
//    frames of it, and no more than its header says;
//  - a FLAC file holds the samples its frames decode to (counted by libFLAC, stopping where the
//    stream ends or breaks), and no more than its header says;
//  - a file that holds less than its header says (other than by a placeholder) is cut short.
//
// Message thread (plain file reading).

#include <juce_audio_formats/juce_audio_formats.h>

class RecordingLength
{
public:
    static constexpr int maxChannels = 256;         // more is a damaged header
    static constexpr double minRate = 1000.0;       // Hz; lower is a damaged header
    static constexpr double maxRate = 1536000.0;    // Hz; higher is a damaged header
    static constexpr double maxSeconds = 24 * 3600; // the longest recording rendered

    /** The data sizes that WAV writers put into the header of a stream of unknown length. */
    static constexpr juce::uint32 streamingSizes[] = { 0xffffffffu, 0x7ffff000u };

    /** What a file holds, in samples per channel. */
    struct Measure
    {
        juce::int64 samples = 0;   // what the file holds and the reader gives
        juce::int64 announced = 0; // what the header says (0 when it says nothing)
        bool cutShort = false;     // the file holds less than the header says
    };

    /** Checks the header the reader read from file and measures what the file holds; fails with
        what is wrong with the header ("it has 14081 channels"). */
    static juce::Result measure (const juce::AudioFormatReader& reader, const juce::File& file, Measure& result);

private:
    static juce::Result checkHeader (const juce::AudioFormatReader& reader, bool isWav);
    static void measureWav (const juce::AudioFormatReader& reader, const juce::File& file, Measure& result);
    static void measureFlac (const juce::AudioFormatReader& reader, const juce::File& file, Measure& result);
};
