#pragma once

// The scheduling of the thread that renders the plug-in's audio, for the threads that work for
// it. A host runs the plug-in's blocks on a thread of its own, often at a real-time priority (a
// JACK client's process thread: FIFO 5 under a server at FIFO 10). A worker that the render
// thread waits for must run below that thread, or it takes the processor from the very thread it
// serves and from the host's other real-time work; and above the host's ordinary threads, so that
// a loaded machine does not make it late. So the plug-in notes the scheduling of the thread that
// renders its first block after each preparation (noteCallingThread()), and the workers follow
// it (follow()): one real-time priority below the render thread (the lowest real-time priority at
// least, so never above it), or the ordinary scheduling when the render thread has that (or none
// was noted). A worker that may not take a real-time priority keeps the ordinary one.
//
// One value per process: the instances of a host share its render threads' scheduling. (Whether a
// host renders an instance offline is that instance's own: MCPlugin::setNonRealtime().)
// Threads: noteCallingThread() on the render thread (it reads the thread's own scheduling through
// two system calls: no allocation, lock or wait); follow() on the worker itself; the rest on any
// thread. Linux (POSIX threads); elsewhere every thread keeps its scheduling.

struct ThreadScheduling
{
    int policy = 0;   // SCHED_OTHER, SCHED_FIFO or SCHED_RR
    int priority = 0; // the real-time priority; 0 for SCHED_OTHER

    bool isRealtime() const noexcept;

    bool operator== (const ThreadScheduling& other) const noexcept
    {
        return policy == other.policy && priority == other.priority;
    }

    bool operator!= (const ThreadScheduling& other) const noexcept { return ! operator== (other); }
};

class RenderThreadScheduling
{
public:
    /** Publishes the calling thread's scheduling as the render thread's. Render thread. */
    static void noteCallingThread() noexcept;

    /** Publishes a scheduling as the render thread's (tests, and the ordinary one again). */
    static void note (ThreadScheduling scheduling) noexcept;

    /** The render thread's scheduling as last noted; the ordinary one before any. */
    static ThreadScheduling getRenderThread() noexcept;

    /** What a worker of a render thread with this scheduling runs at (see the file comment). */
    static ThreadScheduling forWorkers (ThreadScheduling renderThread) noexcept;

    /** The calling thread's scheduling. */
    static ThreadScheduling ofCallingThread() noexcept;

    /** Gives the calling thread forWorkers (getRenderThread()) unless that is `applied` (what the
        thread was last given), and records it in `applied`; a real-time scheduling the system
        refuses leaves the thread the ordinary one. The worker itself. */
    static void follow (ThreadScheduling& applied) noexcept;
};
