#pragma once

// The values the most recently built controller publishes to the whole program: the edition, the
// product, its version and the host it runs in, and the current controller itself for the crash
// handler (the newest one still alive, kept by LiveControllers). Also the two texts derived from
// them.
//
// Threads: the controller's constructor writes the values (and LiveControllers the current
// controller, as controllers come and go) on the message thread; everything else reads them. The crash handler reads the
// current controller on the thread that received the signal.

#include <juce_core/juce_core.h>

#include <atomic>

class CorvellaInterface;

struct ProcessValues
{
    static std::atomic<CorvellaInterface*> currentController;
    static bool bassEdition;
    static bool releaseBuild;
    static juce::String productName;
    static juce::String version;
    static juce::String wrapperTypeName;
    static juce::String hostName;
};

/** The display form of a version: unchanged unless it holds "beta" (any case) or forceBeta is
    set; then the part before its last "beta", split at its last "." by "  BETA "
    ("2.0beta" gives "2  BETA 0"). */
juce::String makeVersionText (const juce::String& version, bool forceBeta);

/** The edition's instrument: "Bass" in the bass edition, "Guitar" in the guitar edition. */
juce::String getInstrumentName();
