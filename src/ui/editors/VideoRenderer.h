#pragma once

// Something that draws itself into the frames of a video of a recorded song: it is given the song
// and the frame size once, then asked for one frame at each time, and told when the video ends.
// Nothing in the program makes videos; the chord wheel is the one display that can be drawn this way.
//
// Message thread only.

#include "instruments/song/Song.h"

#include <juce_graphics/juce_graphics.h>

class VideoRenderer
{
public:
    virtual ~VideoRenderer();

    /** Takes the song (its first track) and the size of the frames to come. */
    virtual void prepare (Song::Ptr song, int width, int height) = 0;

    /** Draws the frame of this time (in the song's time units). */
    virtual void renderFrame (juce::Graphics& g, int time) = 0;

    /** After the last frame; nothing by default. */
    virtual void finish();
};
