// libFuzzer target for .tabfx files: the reader (song section, events, notes, data section,
// sample banks with their Ogg Vorbis audio) and the writer on what was read.
//
// Checked on every input: no memory or undefined-behaviour fault; a refused file comes with a
// message and no song; a song read holds events sorted by time, tunings of at most seven strings,
// sounds and grooves no longer than the reader's bound with loops inside them; writing the song
// and reading it back again gives a song with the same tracks. (Event counts may differ: an event
// whose notes came before its kind is written kind first, and its notes then make it a notes
// event, which can replace another event of its time.)
//
// Build and run with the harness: scripts/fuzz.sh --target tabfx [--seconds N].

#include "instruments/song/TabFxFormat.h"
#include "instruments/song/TabFxReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void requireAt (bool condition, int line)
{
    if (! condition)
    {
        std::fprintf (stderr, "tabfx: check at line %d failed\n", line);
        std::abort();
    }
}

#define require(condition) requireAt ((condition), __LINE__)

void check (const Song& song)
{
    for (const auto& track : song.tracks)
    {
        require (track->tuning.stringCount <= Tuning::maxStrings);

        for (int i = 1; i < track->events.size(); ++i)
            require (track->events[i - 1]->time <= track->events[i]->time);

        if (const auto& bank = track->sampleBank)
        {
            for (const auto& sound : bank->sounds)
            {
                require (sound->getNumSamples() >= 0 && sound->getNumSamples() <= TabFxReader::maxSoundSamples);
                require (sound->loopStart >= 0 && sound->loopStart <= sound->loopEnd);
                require (sound->loopEnd <= sound->numSamples);
            }

            for (const auto& groove : bank->grooves)
                require (groove->length >= 0 && groove->length <= TabFxReader::maxSoundSamples);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    for (const bool stereo : { false, true })
    {
        juce::MemoryInputStream in (data, size, false);
        juce::String error;
        TabFxFormat format (stereo);
        const auto song = format.read (in, false, error);

        require ((song == nullptr) == error.isNotEmpty());

        if (song == nullptr)
            continue;

        check (*song);

        juce::MemoryOutputStream out;
        if (! format.write (out, *song))
            continue;

        juce::MemoryInputStream again (out.getData(), out.getDataSize(), false);
        const auto reread = format.read (again, false, error);
        if (reread == nullptr)
            std::fprintf (stderr, "tabfx: %s\n", error.toRawUTF8());
        require (reread != nullptr);
        require (reread->tracks.size() == song->tracks.size());
        check (*reread);
    }

    return 0;
}
