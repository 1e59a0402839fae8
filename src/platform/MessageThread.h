#pragma once

// Which thread the caller is on, as every part of the program must agree on it: the message
// thread is JUCE's message thread; when no message manager exists at all (a command-line tool or
// a test that never made one), everything runs on one thread, which counts as the message thread.
//
// Any thread; never locks or allocates.

/** True on JUCE's message thread, and on any thread while no message manager exists. */
bool isMessageThread() noexcept;
