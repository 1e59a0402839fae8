#pragma once

// The controllers alive in this process, for the crash handler. Each controller joins when it is
// built and leaves when it is destroyed; the newest one still alive is the current controller
// (ProcessValues::currentController), whose audio system the crash report describes, so a report
// never goes to a controller that is gone, and with two instances either may close first. The
// log the report goes into is held open here, apart from any controller: a crash while no
// controller is alive (between two instances, or in a thread of the program that outlived its
// last one) is still reported, into the log of the last one that joined. The log is closed when
// the library goes.
//
// A controller holds its place through a Membership from the moment it installs the crash handler:
// whether the controller is destroyed or its constructor throws (a host that cancels the thread
// making the instance unwinds it), it leaves, so that no crash report reads a controller that is
// gone, and the last controller to leave takes the crash handler out.
//
// join() and leave() on the message thread; the descriptor and the current controller are read
// in signal context.

#include <juce_core/juce_core.h>

class CorvellaInterface;

namespace LiveControllers
{
/** A controller's hold on the crash handler and its place among the live controllers. Message
    thread. */
class Membership
{
public:
    /** Installs the crash handler with handler (CrashHandler), for the controller. */
    Membership (CorvellaInterface& controller, juce::SystemStats::CrashHandlerFunction handler);

    /** The controller leaves (when it joined); the last to leave takes the crash handler out. */
    ~Membership();

    /** join() for the controller. */
    void join (const juce::File& logFile);

private:
    CorvellaInterface& controller;

    JUCE_DECLARE_NON_COPYABLE (Membership)
};

/** The controller joins and becomes the current one; the crash report goes to logFile from now on
    (opened here for appending). */
void join (CorvellaInterface& controller, const juce::File& logFile);

/** The controller leaves; the newest one still alive becomes the current one. True when none is
    left. */
bool leave (CorvellaInterface& controller);

/** The log the crash report goes into, open for appending; -1 when none was ever opened. Signal
    context. */
int getCrashLogDescriptor() noexcept;
} // namespace LiveControllers
