#pragma once

// What the fuzz targets of the plug-in share: one plug-in instance for the whole run, made as the
// format wrappers make it (the factory, wrapper type undefined), with JUCE initialised on the
// calling thread, which becomes the message thread, and with its settings, log and user folders
// in a temporary home of its own in the scratch folder (HOME and XDG_CONFIG_HOME point there; it
// is removed when the process ends normally). Its crash handler stays out, so that libFuzzer and
// the sanitizers see a crash themselves. The start-up's first two ticks have run and its timer is
// stopped, so the rack is restored and a state from the host is applied at once.
//
// Message thread (the thread of the first call).

#include "shell/MCPlugin.h"

namespace fuzzing
{
/** JUCE, initialised on the calling thread until the run ends (getPlugin() does it too). */
void initialiseJuce();

/** The instance, made on the first call. */
MCPlugin& getPlugin();

/** Where a target's files go: a folder in memory (/dev/shm) where there is one, else the
    temporary folder. */
juce::File getScratchFolder();

/** The temporary home's folder for the program's settings, log and user folders. */
juce::File getMakerFolder();

/** Empties the plug-in's log every few thousand calls, so that a long run does not fill the
    disk with "Set Patch" lines. */
void keepLogShort();

/** The plug-in's state blob now. */
juce::MemoryBlock getState();

/** True when every control's normalised value (what the host sees) is a finite number. */
bool controlsAreFinite();

/** Aborts the run (a finding) when the condition does not hold. */
void require (bool condition, const char* what);
} // namespace fuzzing
