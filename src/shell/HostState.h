#pragma once

// The host's saved state of one plug-in instance, between the host and the rack: the state blob
// the host asks for (getStateInformation) and the one it hands back (setStateInformation), which
// waits for the start-up's restore and is applied after it.
//
// A state that comes before the start-up's restore waits for it: the module lists its patch names
// may not be built yet, and that restore applies it in place of the last patch. One that comes
// after is applied on the message thread. A program change that comes after a state wins over it:
// the state is not applied. While a state waits, the host parameters answer the values its
// restore gives them (and a VST3 host, which reads them back, hears no edit when the restore then
// sets them).
//
// Threads: write() and receive() on any thread (the host's); the rest on the message thread. The
// waiting state and its flags are kept under one lock.

#include "engine/ControlDefinition.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class ControlParameter;
class CorvellaInterface;

class HostState
{
public:
    using Parameters = std::array<ControlParameter*, Controls::numHostParameters>;

    /** `parameters` show a waiting state's values; `hostReadsBack`: the host reads every parameter
        back once it has handed a state (the VST3 wrapper does). */
    HostState (CorvellaInterface& controller, const Parameters& parameters, bool hostReadsBack);

    /** The patch as a state blob, named with its patch's name (HostStateName): before the
        start-up's restore, what that restore is about to load (a program change's patch, the
        waiting host state or the start-up patch); the waiting host state while it waits to be
        applied; else the controller's current patch. Any thread. */
    void write (juce::MemoryBlock& dest);

    /** Reads a state blob and keeps its patch for the start-up's restore; answers true when the
        start-up has restored the rack already and the patch is to be applied now, on the message
        thread (applyWaiting()). An unreadable blob leaves the rack alone. Any thread. */
    bool receive (const void* data, int sizeInBytes);

    /** True while a state from the host waits to be applied. Any thread. */
    bool isWaiting() const;

    /** Applies a state that arrived after the start-up's restore; before it, leaves the state
        waiting for it. Message thread. */
    void applyWaiting();

    /** The start-up's restore of the rack, from what was asked last: a program change's patch,
        else the host's waiting state, else `loadLastPatch`. From now on a state is applied when it
        arrives. Message thread. */
    void restoreAtStartUp (const std::function<void()>& loadLastPatch);

    /** A program change asked for a patch: a state that came before it is not applied. */
    void programChangeCame();

    /** Lets go of a waiting state (the instance closes). */
    void forget();

private:
    /** The controller's patch for the host and its name; before the start-up's restore, the patch
        that restore is about to load. Message thread. */
    std::unique_ptr<juce::XmlElement> createPatchKeepingTheStartupPatch (juce::String& name);

    /** Under the lock: the parameters answer the values the restore of `patch` gives them. */
    void showRestoredValues (const juce::XmlElement& patch);

    /** Under the lock: the parameters answer the controls' values again, unless a state waits. */
    void clearRestoredValues();

    CorvellaInterface& controller;
    const Parameters& parameters;
    const bool hostReadsBack;

    juce::CriticalSection lock;
    std::unique_ptr<juce::XmlElement> pending; // null when no state waits
    bool startupRestoreDone = false;           // the start-up restored the rack: a state applies at once
    bool programChangeAfterState = false;      // a program change came after the last readable state

    JUCE_DECLARE_NON_COPYABLE (HostState)
};
