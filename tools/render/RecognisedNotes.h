#pragma once

// The notes the plug-in's recogniser heard, apart from the notes its MIDI machines sent: after
// every host block the player's latest recognition frame is compared with the one before, and a
// note counts as new when its pitch was not sounding there or its age has started again (a
// re-attack). Blocks shorter than the recogniser's hop hand over the same frame again, with the
// same ages: that is the note already counted. A note that starts and ends within one host block
// is not seen.
//
// Message thread, between the blocks of an offline render of the plug-in linked into the tool.

#include "engine/TarvexPlayer.h"

#include <vector>

class RecognisedNotes
{
public:
    /** Looks at the recognition frame the last block handed over. */
    void update (TarvexPlayer& player);

    /** The pitches of the notes that started, in the order they started. */
    const std::vector<int>& getPitches() const noexcept { return pitches; }

private:
    struct Sounding
    {
        int pitch;
        int frames;
    };

    TarvexFrame latest;
    std::vector<Sounding> sounding;
    std::vector<int> pitches;
};
