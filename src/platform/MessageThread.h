#pragma once

// Which thread the caller is on, as every part of the program must agree on it: the message
// thread is JUCE's message thread; when no message manager exists at all (a command-line tool or
// a test that never made one), everything runs on one thread, which counts as the message thread.
//
// isMessageThread(): any thread; never locks or allocates.

#include <memory>

namespace juce
{
class MessageManagerLock;
}

/** True on JUCE's message thread, and on any thread while no message manager exists. */
bool isMessageThread() noexcept;

/** Holds JUCE's message thread while code that belongs on it runs on a host's thread (the LV2 and
    VST3 wrappers call in on threads of their own while JUCE's message thread runs the plug-in's
    timers); on the message thread, or without a message manager, it holds nothing. */
std::unique_ptr<juce::MessageManagerLock> holdMessageThread();
