#pragma once

// The fifteen controls' values (ControlDefinition.h) as the patch tree stores them, one child per
// control named after it with "-" for spaces, property "value", and the ways they change: the
// user interface stores values it has applied itself (setValue(), setInt()); host parameters, MIDI
// learn and share codes apply normalised values (setNormalised()), which the store applies to the
// engine through its ControlApplier, stores and tells the observers. A MIDI controller message
// learns the controller for the control that waits to be learned, or drives the control it was
// learned for (receiveController()).
//
// Threads: the tree, the observers and every operation belong to the message thread, except
//  - setNormalised(), which a host calls from its parameter or audio thread: off the message
//    thread it writes only the player's atomic settings (through the applier) and the normalised
//    mirror, and posts the rest (storing, rebuilding, notifying) to the message thread, without
//    locking or allocating; the message thread takes posted changes in order (applyPending()) on
//    each beat of the plug-in's heartbeat (ControllerHeartbeat, which beats at the display rate
//    while changes arrive) and before any operation that needs the tree current. The store runs
//    no timer of its own;
//  - getNormalised(), which off the message thread reads the mirror: the normalised form of the
//    value the latest change stores, which the message thread may not have stored yet.

#include "engine/ControlChangeQueue.h"
#include "engine/ControlDefinition.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <set>

class ControlStore;
class MidiLearn;

/** Told about control values. Both notifications receive the control's normalised value as
    getNormalised() reads it when the notification is sent, and both arrive on the message
    thread: a change made on another thread is told when the message thread has stored it. Each
    does nothing by default. */
class ControlObserver
{
public:
    virtual ~ControlObserver() = default;

    /** A value from outside (host, MIDI learn, share code) was applied through setNormalised(). */
    virtual void controlApplied (int id, float normalisedValue) {}

    /** A control's stored value was written (the host's parameter follows it). */
    virtual void controlChanged (int id, float normalisedValue) {}
};

/** What applying a control's value to the running engine does. Never called for a control the
    edition fixes (the bass edition's pitch bends). */
class ControlApplier
{
public:
    virtual ~ControlApplier() = default;

    /** The player's atomic settings for a control's new value. Any thread: onMessageThread says
        whether the store's tree may be read. */
    virtual void applyToPlayerSettings (const ControlStore& store, int id, double value, bool onMessageThread) = 0;

    /** Everything else applying the value does (recogniser, polyphony, legato). Message thread. */
    virtual void applyOnMessageThread (int id, double value) = 0;
};

class ControlStore
{
public:
    static constexpr int pendingCapacity = 1024; // changes waiting for the message thread

    /** The store reads and writes the controls in patchTree, records the controllers that drive
        them in learn, and applies values through applier; all three outlive the store. Message
        thread. */
    ControlStore (juce::ValueTree& patchTree, MidiLearn& learn, ControlApplier& applier);
    ~ControlStore();

    /** The table name of the control; "Undefined" for an id not in the table. Any thread. */
    static const juce::String& getControlName (int id);

    /** The patch tree's key of a control: its name with "-" for each space. */
    static juce::String makeControlKey (const ControlDefinition& definition);

    /** The stored value, else the table default (0 for an id not in the table). A stored value
        that is no finite float (NaN, an infinity, beyond the float range) reads as the default. */
    float getValue (int id) const;

    /** The stored value as an int (truncated), else the table default rounded half up. */
    int getInt (int id) const;

    /** Store the value (a float as a double, or an int) and tell the observers (controlChanged),
        except for "tuning", which tells nobody. The caller has applied the value itself. */
    void setValue (int id, float value);
    void setInt (int id, int value);

    /** The normalised form of the stored value (0 for "tuning" and for ids not in the table);
        off the message thread the mirror's. Any thread. */
    float getNormalised (int id) const;

    /** Applies a control's normalised value, recording the MIDI controller that drove it when
        controllerNumber >= 0. A value within Controls::unchangedTolerance of the control's
        normalised value changes nothing; non-finite values are ignored. Any thread (see the
        file comment). */
    void setNormalised (int id, int controllerNumber, float value);

    /** A MIDI controller message, of any channel, with its value (0 to 127, applied as
        value / 127 through setNormalised()): the control waiting to be learned (MidiLearn) learns
        the controller, takes the value and waits no more; else the control the controller was
        learned for takes the value; else nothing happens. Message thread. */
    void receiveController (int controllerNumber, int value);

    /** Applies the changes posted from other threads, in order; returns at once (false) when
        nothing was posted since the last call, true when changes were taken. Message thread. */
    bool applyPending();

    /** Applies a control's value, in its stored form and held within its range
        (Controls::clampStored()), to the engine and stores it in its own kind, telling the
        observers. Message thread. */
    void applyValue (int id, double value);

    /** applyValue() of every stored control: what a restored patch tree needs. Message thread. */
    void applyStoredControls();

    /** The normalised value a control takes when applyStoredControls() restores this patch tree
        (0 for "tuning" and for ids not in the table). Any thread; reads only the given tree. */
    static float normalisedOnRestore (const juce::ValueTree& patchTree, int id);

    /** The normalised mirror starts again from the stored values (or the table's defaults, which
        the edition may have changed since the store was made). Message thread. */
    void resetMirror();

    void addObserver (ControlObserver* observer);
    void removeObserver (ControlObserver* observer);

private:
    /** Records the controller and applies, stores and tells a normalised value, unless it is
        within the tolerance of the stored one. A posted change has written the player's atomic
        settings and the mirror on its own thread already. Message thread. */
    void applyNormalised (const ControlChangeQueue::Change& change, bool posted);
    void post (int id, int controllerNumber, float value);
    void postChange (const ControlChangeQueue::Change& change);
    float normalisedFromTree (int id) const;

    /** The value applyStoredControls() applies to a control of a tree: its stored int or value. */
    static double readForApplying (const juce::ValueTree& patchTree, int id);

    /** Stores the value and tells controlChanged; the mirror follows unless told not to. */
    void store (int id, const juce::var& value, bool updateMirror);

    /** store() of a normalised path's value as its control's kind (an int or a float). */
    void storeInItsKind (int id, double value, bool updateMirror);

    juce::ValueTree& tree;
    MidiLearn& learn;
    ControlApplier& applier;
    std::set<ControlObserver*> observers;

    // The normalised value of each control as the latest change leaves it, for readers off the
    // message thread; written on the message thread by direct stores and by the posting thread.
    std::array<std::atomic<float>, Controls::numControls> mirror;

    // Changes posted from other threads. When the queue is full, a control's latest value waits
    // in its overflow flag instead (latestRequested holds it), so nothing is lost.
    ControlChangeQueue pending { pendingCapacity };
    std::array<std::atomic<float>, Controls::numControls> latestRequested;
    std::array<std::atomic<int>, Controls::numControls> overflowController;
    std::array<std::atomic<bool>, Controls::numControls> overflowed;
    std::atomic<bool> anythingPosted { false }; // set by any posting thread, exchanged by the message thread

    JUCE_DECLARE_NON_COPYABLE (ControlStore)
};
