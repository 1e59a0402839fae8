#pragma once

// Patch share texts on their way from the thread that receives them to the rack. The queue holds
// one text: a text that arrives while one waits is dropped. On its tick the message thread takes
// every waiting text and loads the newest through PatchShareCodec: a good code becomes a new
// patch under a free name, which becomes the current patch and the one the next start loads
// (CurrentPatch::adopt()), and the controller's observers show its name; a bad one changes
// nothing, its reason is logged as a warning, which the observers receive, and they show it.
//
// Threads: receive() from one producer thread; loadNewest() on the message thread. Lock-free in
// both directions (StringFifo); nothing is allocated while no text waits.

#include "engine/CurrentPatch.h"
#include "engine/InterfaceObservers.h"
#include "model/StringFifo.h"

#include <juce_core/juce_core.h>

class CorvellaInterface;

class ShareTextQueue
{
public:
    /** patch and observers outlive the queue. */
    ShareTextQueue (CurrentPatch& patch, InterfaceObservers& observers);

    /** Queues a text for the next loadNewest(); false (the text is dropped) while one waits.
        Producer thread. */
    bool receive (const juce::String& text) { return texts.push (text); }

    /** Takes every waiting text and loads the newest into the controller's rack, logging "Load
        Share Code: <name>", or refuses it (see the file comment). Nothing when none waits.
        Message thread. */
    void loadNewest (CorvellaInterface& controller);

private:
    static constexpr int slots = 2;            // one text waits at a time
    static constexpr int reservedBytes = 1024; // a share text is under 600 bytes

    CurrentPatch& patch;
    InterfaceObservers& observers;
    StringFifo texts { slots, reservedBytes };
};
