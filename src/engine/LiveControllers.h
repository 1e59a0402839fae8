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
// join() and leave() on the message thread; the descriptor and the current controller are read
// in signal context.

#include <juce_core/juce_core.h>

class CorvellaInterface;

namespace LiveControllers
{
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
