#pragma once

// Patch share texts on their way from the thread that receives them to the rack. The queue holds
// one text: a text that arrives while one waits is dropped. On its tick the message thread takes
// every waiting text and loads the newest through PatchShareCodec: a good code becomes a new
// patch under a free name; a bad one changes nothing, and its reason is logged as a warning,
// which the controller's observers receive.
//
// Threads: receive() from one producer thread; loadNewest() on the message thread. Lock-free in
// both directions (StringFifo); nothing is allocated while no text waits.

#include "model/StringFifo.h"

#include <juce_core/juce_core.h>

class CorvellaInterface;

class ShareTextQueue
{
public:
    /** Queues a text for the next loadNewest(); false (the text is dropped) while one waits.
        Producer thread. */
    bool receive (const juce::String& text) { return texts.push (text); }

    /** Takes every waiting text and loads the newest into the controller's rack, logging "Load
        Share Code: <name>". True, with the new patch's name, when a text was loaded; the caller
        makes it the current patch. False when none waited, or with the reason in refusal when the
        newest was refused. Message thread. */
    bool loadNewest (CorvellaInterface& controller, juce::String& patchName, juce::String& refusal);

private:
    static constexpr int slots = 2;            // one text waits at a time
    static constexpr int reservedBytes = 1024; // a share text is under 600 bytes

    StringFifo texts { slots, reservedBytes };
};
