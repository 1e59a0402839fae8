#pragma once

// A fretted-instrument score in memory: three texts, a number and the tracks in file order (a
// track's index is its number in the .tabfx format). Read and written by TabFxFormat.
//
// Threads: plain data without locks, built and changed on the message thread. Reference-counted;
// the last holder destroys it, releasing the tracks from the last to the first.

#include "instruments/song/Track.h"

#include <vector>

class Song : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Song>;

    Song() = default;
    ~Song() override;

    juce::String text1;
    juce::String text2;
    juce::String text3;
    int32_t number = 0;
    std::vector<Track::Ptr> tracks;

private:
    JUCE_DECLARE_NON_COPYABLE (Song)
};
