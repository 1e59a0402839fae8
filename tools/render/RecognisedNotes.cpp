#include "RecognisedNotes.h"

#include <algorithm>

void RecognisedNotes::update (TarvexPlayer& player)
{
    if (! player.copyRecognitionFrame (latest))
        return; // the render thread was handing a frame over; the next block shows it

    std::vector<Sounding> now;

    for (const auto& note : latest.notes)
    {
        const auto before = std::find_if (sounding.begin(), sounding.end(),
                                          [&note] (const Sounding& s) { return s.pitch == note.pitch; });

        if (before == sounding.end() || note.frames < before->frames)
            pitches.push_back (note.pitch);

        now.push_back ({ note.pitch, note.frames });
    }

    sounding = std::move (now);
}
