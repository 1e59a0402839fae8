#pragma once

// Finds the descriptor on which the message thread's loop learns that messages wait: on Linux,
// JUCE's queue is one end of a pair of local sockets, and each message posted while fewer than a
// hundred-odd wait writes a byte into it. JUCE keeps that descriptor to itself, so it is found by
// what a post does: among the process's unnamed local stream sockets (the ends of socket pairs),
// the one whose unread bytes grow when a message is posted. A finding is certain only when
// exactly one socket grew; otherwise (another socket got data at that moment, or the queue
// already held so many messages that the post wrote nothing) there is none, and the caller may
// try again later.
//
// Threads: the message thread, which alone reads the queue's socket, so that nothing takes bytes
// from it while the socket is looked at. Linux only: elsewhere there is none.

namespace MessageQueueDescriptor
{
/** The descriptor, or -1. Posts one message that does nothing; leaves out the descriptor given
    (the caller's own). */
int find (int descriptorToLeaveOut = -1);
} // namespace MessageQueueDescriptor
