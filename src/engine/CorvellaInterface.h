#pragma once

// The controller between the plug-in shell and user interface on one side and the engine on the
// other. The plug-in processor makes one per plug-in instance. The controller owns the engine,
// the audio system, the log file, the settings file and the patch tree, and it publishes the
// process-wide values (ProcessValues) that the whole program reads.
//
// Construction installs the crash handler, opens the settings and the log, writes the first-run
// content when the accepted terms are not those of the running version, stores an empty "patch"
// on disk (so a run that ends without the destructor's save starts the next time with the
// default patch), makes the engine, registers as engine and platform observer and makes the
// audio system. Destruction saves the settings, leaves the platform, deletes the audio system,
// then the engine (whose last log lines it still writes), then everything else.
//
// As engine observer it writes the engine's log lines with their level, learns MIDI controllers
// for controls and drives the learned controls, and turns program changes into a patch load ten
// updates later.
//
// The fifteen controls (ControlDefinition.h) live in the patch tree, one child per control named
// after it with "-" for spaces, property "value"; MIDI learn assignments under "midilearn". Host
// parameters, MIDI learn and share codes change them through setNormalisedControlValue(), the
// user interface through setControlValue() and setControlInt(). Patch files are the patch tree
// as XML in the patches folder, one "<name>.opatch" per patch.
//
// Settings, the log and every user folder live in the maker's folder of the user configuration
// folder ($XDG_CONFIG_HOME/Pelvanore, by default ~/.config/Pelvanore).
//
// Threads: everything on the message thread, except
//  - logMessage(), which the engine may call from the thread the host prepares the plug-in on
//    (the logger keeps entries whole);
//  - setNormalisedControlValue() and getNormalisedControlValue(), which a host calls from its
//    parameter or audio thread: off the message thread the first writes only the player's
//    atomic settings and posts the rest (storing, rebuilding, notifying) to the message thread,
//    without locking or allocating; the second reads the value the latest change will store;
//  - sendNote() and sendMidiMessage(), from the one thread that produces into the engine's queue;
//  - the crash handler, which runs on the thread that received the signal.

#include "engine/ControlChangeQueue.h"
#include "engine/ControlDefinition.h"
#include "engine/ExternalAudioSystem.h"
#include "engine/Platform.h"
#include "engine/TarvexEngine.h"
#include "engine/TarvexEngineObserver.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <set>

class CorvellaInterface;
class UiStyle;

/** Told about the controller's patch changes. Every notification does nothing by default. */
class CorvellaInterfaceObserver
{
public:
    virtual ~CorvellaInterfaceObserver() = default;

    /** The current patch or its contents changed. */
    virtual void patchChanged() {}

    /** A MIDI program change selected this patch; the controller loads it a few updates later. */
    virtual void patchRequested (const juce::String& name) {}

    /** An engine log line and its level. May arrive off the message thread. */
    virtual void logMessage (LogLevel level, const juce::String& text) {}
};

/** The values the most recently built controller publishes to the whole program. Written by the
    controller's constructor (and the current controller cleared by its destructor) on the message
    thread; the crash handler reads the current controller on any thread. */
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

class CorvellaInterface : public TarvexEngineObserver,
                          public PlatformObserver
{
public:
    static constexpr int noMidiLearnControl = 16;
    static constexpr int programChangeUpdates = 10; // updates until a requested patch loads
    static constexpr int numModuleLists = 6;
    static constexpr int pendingControlCapacity = 1024; // control changes waiting for the message thread
    static constexpr int pendingControlPollMs = 10;     // how often the message thread takes them

    //==============================================================================
    /** Told about control values. Both notifications receive the control's normalised value as
        getNormalisedControlValue() reads it when the notification is sent, and both arrive on the
        message thread: a change made on another thread is told when the message thread has
        stored it. Each does nothing by default. */
    class ControlObserver
    {
    public:
        virtual ~ControlObserver() = default;

        /** A value from outside (host, MIDI learn, share code) was applied through
            setNormalisedControlValue(). */
        virtual void controlApplied (int id, float normalisedValue) {}

        /** A control's stored value was written (the host's parameter follows it). */
        virtual void controlChanged (int id, float normalisedValue) {}
    };

    /** Module catalogue lists, by category. */
    enum ModuleList
    {
        instrumentList = 0,
        effectList,
        cabinetList,
        reverbList,
        midiMachineList,
        toolList
    };

    /** wrapperTypeName names the plug-in format ("VST3", "LV2", "Standalone"); wrapperDescription
        is wrapperTypeName + " (" + instanceNumber + ")". */
    CorvellaInterface (UiStyle* style, const juce::String& productName, const juce::String& version,
                       const juce::String& wrapperTypeName, const juce::String& hostName, int instanceNumber,
                       const juce::String& wrapperDescription);
    ~CorvellaInterface() override;

    //==============================================================================
    /** The named user folder beside the settings file (the base folder itself for the empty
        name), made with its parents when missing. "Patches" is the setting "patchesFolder" when
        that names an existing folder, else "BassPatches" in the bass edition. */
    juce::File getUserFolder (const juce::String& name);

    /** The product name, " #" and the instance number ("Dunmerro #1"). */
    juce::String makeInstanceName() const;

    /** True when the setting "eula-plugin" holds the running version. */
    bool isEulaAccepted();
    void setEulaAccepted();

    juce::String getPatchDescription() const;
    void setPatchDescription (const juce::String& text);

    void setInstrumentsSetting (const juce::String& text);

    /** Store the folder and rebuild the module catalogue. */
    void setSfzFolder (const juce::String& path);
    void setCabinetFolder (const juce::String& path);
    void setReverbFolder (const juce::String& path);

    /** Stores the name; nothing else happens in the plug-in. */
    void setMidiInput (const juce::String& deviceName);

    /** Stores the channel and makes it the engine's MIDI-input filter (0 = every channel). */
    void setMidiInputChannel (int channel);

    /** Stores the gain under "inputgain" and gives it to the player. */
    void setInputGain (float gain);

    /** Switches MIDI output off for the empty name, selects the output by name, and stores the
        name under "midioutput" when the selection succeeded. An output that could not be made
        or opened is logged as "Could not open MIDI output: <name>"; false when the name was
        refused (the previous output stays). */
    bool selectMidiOutput (const juce::String& name);

    //==============================================================================
    /** The message-thread tick (the main window's 33 ms timer): the engine hands over its MIDI
        and display frame, then a requested patch counts down and loads. */
    void update();

    /** Message thread. Once removeObserver() has returned, the observer is not called any more,
        not even with an engine line from another thread. */
    void addObserver (CorvellaInterfaceObserver* observer);
    void removeObserver (CorvellaInterfaceObserver* observer);

    /** Writes one plain line to the log. Any thread. */
    void writeLog (const juce::String& text);

    //==============================================================================
    // Engine and platform notifications.

    /** Writes "<level name>: <text>" (a value that is no LogLevel as LogLevel::info) and passes
        the line to the interface observers. */
    void logMessage (LogLevel level, const juce::String& text) override;

    /** Controller messages learn and drive controls; program changes request a patch. */
    void midiFromEngine (TarvexPlayer& player, const juce::MidiMessage& message) override;

    void applicationBackground() override;
    void applicationActive() override;

    //==============================================================================
    // Controls and MIDI learn.

    /** The table name of the control; "Undefined" for an id not in the table. Any thread. */
    static const juce::String& getControlName (int id);

    /** The learn key of a control name: spaces to "-", lower case, then "-cc". */
    static juce::String makeMidiLearnKey (const juce::String& controlName);

    /** The stored value, else the table default (0 for an id not in the table). A stored value
        that is no finite float (NaN, an infinity, beyond the float range) reads as the default. */
    float getControlValue (int id) const;

    /** The stored value as an int (truncated), else the table default rounded half up. */
    int getControlInt (int id) const;

    /** Store the value (a float as a double, or an int) and tell the control observers
        (controlChanged), except for "tuning" (14), which tells nobody. The caller has applied the
        value to the engine itself. */
    void setControlValue (int id, float value);
    void setControlInt (int id, int value);

    /** The normalised form of the stored value (0 for "tuning" and for ids not in the table).
        Off the message thread: the normalised form of the value the latest change stores, which
        the message thread may not have stored yet. Any thread. */
    float getNormalisedControlValue (int id) const;

    /** Applies a control's normalised value (host parameter, MIDI learn, share code), recording
        the MIDI controller that drove it under "midilearn" when controllerNumber >= 0. A value
        within one millionth of the control's normalised value changes nothing. On the message
        thread everything happens at once; on any other thread only the player's atomic settings
        are written and the rest is posted to the message thread, which takes posted changes in
        order (never locks, never allocates). Non-finite values are ignored. Any thread; virtual
        so that the MIDI handling can be observed on its own. */
    virtual void setNormalisedControlValue (int id, int controllerNumber, float value);

    /** Applies the control changes posted from other threads, in order. The controller's timer
        calls it every few milliseconds; operations that need the tree current (saving a patch)
        call it first. Message thread. */
    void applyPendingControlChanges();

    /** Erases the controller number's entry from midiLearnMap (the stored child stays). */
    void removeMidiLearn (int controllerNumber);

    void addControlObserver (ControlObserver* observer);
    void removeControlObserver (ControlObserver* observer);

    //==============================================================================
    // Recognition, setters and MIDI from the user interface.

    /** Logs "<<", queues all notes off and builds the edition's recognition processor. */
    void startRecognition();

    /** Logs ">>", removes the recognition processor and queues all notes off. */
    void stopRecognition();

    /** The control panel's noise gate: a level below 0 becomes 0.15; applied, then stored. */
    void setNoiseGate (float level);

    /** The pitch-bend range in semitones: applied (bends off in the bass edition), then stored. */
    void setPitchBendRange (int semitones);

    /** Pitch bends on or off; the bass edition changes nothing. */
    void setPitchBends (bool on);

    /** A note-on (velocity 1 to 127, higher sent as 127) or note-off (velocity 0) on channel 1
        into the engine's queue for the next block; a full queue loses its oldest message. Called
        only from the queue's one producer thread (the message thread). */
    void sendNote (int note, juce::uint8 velocity);

    /** Any message into the engine's queue, as sendNote(). */
    void sendMidiMessage (const juce::MidiMessage& message);

    //==============================================================================
    // Patches.

    /** False for "default", "test piano" and "rhodes" (lower-cased); the empty name tests the
        current patch. */
    bool isUserPatch (const juce::String& name) const;

    /** True for the protected names ("default" in any case, names beginning with "test " in any
        case) and when the patch file exists as a file; false for names that cannot be patch
        names (isValidPatchName()). */
    bool patchExists (const juce::String& name);

    /** Writes a new patch file unless one exists: the current state (through savePatch()) or an
        empty "patch" document. The new patch is not loaded. */
    bool createPatch (const juce::String& name, bool fromCurrentState);

    /** Writes the current patch under the name, replacing its file; refuses the protected names.
        The new file is written beside the old one and then takes its place, so a failed write
        keeps the old patch. */
    bool savePatch (const juce::String& name);

    /** Moves a patch file to a new name that has no file yet. The current patch name stays. */
    bool renamePatch (const juce::String& oldName, const juce::String& newName);

    /** Deletes a patch file; deleting the current patch loads "Default". */
    bool deletePatch (const juce::String& name);

    /** Stores the current patch name under "patch", writes the rack into the patch tree and
        answers the patch tree as XML. Message thread. */
    std::unique_ptr<juce::XmlElement> createPatchXml();

    /** Writes the fourteen rack slots into the patch tree. The rack set-up fills this in; until
        then the tree holds no slot entries. */
    void savePatchSlots();

    /** Patch names become file names: false for the empty name and for names holding "/", "\",
        "..", a leading "." or control characters. */
    static bool isValidPatchName (const juce::String& name);

    /** The patch file of a name (the name unchanged, followed by ".opatch"). */
    juce::File getPatchFile (const juce::String& name);

    /** Makes the document the patch tree: rebuilds the rack from it (the rack set-up's part),
        applies its controls to the engine and stores them (telling the control observers),
        rebuilds midiLearnMap from its "midilearn" child and tells the interface observers. False
        (nothing changed) when the document is not a "patch". */
    bool restorePatchState (const juce::XmlElement& document, juce::String& errorText);

    /** The patch names of the patches folder ("Default" and "Rhodes" always among them), sorted
        ignoring case; rebuilt when rescan is set or the list is empty. Hidden files (a save in
        progress) are no patches. */
    const juce::StringArray& getPatchFiles (bool rescan);

    /** The first name of the patch list whose number part (the file name up to " _", digits
        only, leading zeros allowed) equals program; empty when none does or program >= 1000. */
    juce::String findPatchForProgram (int program) const;

    /** Logs "Load Patch: <name>" and makes the named patch the current one: "Default" (or the
        empty name) is the empty patch; other names are read from their file in the patches
        folder. The document is restored through restorePatchState(). False when no document
        could be obtained. */
    bool loadPatch (const juce::String& name, juce::String& errorText);

    /** Writes the text as one line of the log. */
    void logPatchChange (const juce::String& text);

    /** Refills the module catalogue lists. */
    void rebuildModuleLists();

    /** Enters into the list one description per built-in MIDI machine and one per script of
        the user's MIDI machines folder. */
    void rebuildMidiMachineList (juce::KnownPluginList& list);

    /** First-run content: the edition's preset patches and default MIDI machine scripts. */
    void createPresetPatches();
    void createDefaultMidiMachines (bool overwrite);

    //==============================================================================
    TarvexEngine* getEngine() const noexcept { return engine; }
    TarvexPlayer* getPlayer() const noexcept;
    ExternalAudioSystem* getAudioSystem() const noexcept { return audioSystem.get(); }
    juce::PropertiesFile* getSettings() const;
    juce::File getLogFile() const;

    /** The crash handler: logs "Crash:", a backtrace and the audio system's status through the
        current controller. Signal context. */
    static void handleCrash (void* signal);

    //==============================================================================
    UiStyle* style;
    const juce::String productName;
    const juce::String version;
    const juce::String wrapperTypeName;
    const juce::String defaultPatchName { "Rhodes" };
    juce::ValueTree patchTree { "patch" };

    /** True in the Standalone wrapper, whose host takes no MIDI from the plug-in: MIDI leaves only
        through the selected MIDI output device, and the start-up selects the virtual source. In
        the other formats MIDI goes to the host as well. */
    const bool sendsMidiOnlyToDevice;

    const int instanceNumber;
    juce::String currentPatchName;
    juce::String pendingPatchName;
    int pendingPatchCountdown = 0;
    std::map<int, int> midiLearnMap; // MIDI controller number -> control id
    int midiLearnControl = noMidiLearnControl;
    std::array<juce::KnownPluginList, numModuleLists> knownPluginLists;

private:
    /** Takes the posted control changes on the message thread. */
    class PendingControlTimer : public juce::Timer
    {
    public:
        explicit PendingControlTimer (CorvellaInterface& c)
            : controller (c)
        {
        }
        void timerCallback() override { controller.applyPendingControlChanges(); }

    private:
        CorvellaInterface& controller;
    };

    static bool isMessageThread();

    void recordMidiLearn (int id, int controllerNumber);

    /** Records the controller and applies, stores and tells a normalised value, unless it is
        within one millionth of the stored one. A posted change has written the player's atomic
        settings and the mirror on its own thread already. Message thread. */
    void applyNormalised (const ControlChangeQueue::Change& change, bool posted);
    void postControlChange (int id, int controllerNumber, float value);
    void postChange (const ControlChangeQueue::Change& change);
    float normalisedFromTree (int id) const;

    /** The player's atomic settings for a control's new value. Off the message thread the other
        pitch-bend value is taken from the player instead of the patch tree. Never called for the
        bass edition's pitch bends. Any thread. */
    void applyToPlayerSettings (int id, double value, bool onMessageThread);

    /** Everything else applying the control does: recogniser, polyphony, legato, pitch-bend
        mode of the recogniser and instrument. Never called for the bass edition's pitch bends.
        Message thread. */
    void applyOnMessageThread (int id, double value);

    /** Stores the value and tells controlChanged; the mirror follows unless told not to. */
    void storeControl (int id, const juce::var& value, bool updateMirror);

    /** storeControl() of a normalised path's value as its control's kind (an int or a float). */
    void storeInItsKind (int id, double value, bool updateMirror);

    void notifyControlApplied (int id);
    void applyStoredControls();
    void rebuildMidiLearnMap();

    bool writePatchDocument (const juce::XmlElement& document, const juce::File& file);

    std::unique_ptr<juce::FileLogger> log;

    // Changed on the message thread only; held while it changes and while logMessage() reads it,
    // which may happen on the host's prepare thread. Never taken on the render thread.
    juce::CriticalSection interfaceObserverLock;
    std::set<CorvellaInterfaceObserver*> interfaceObservers;
    std::set<ControlObserver*> controlObservers;

    // The normalised value of each control as the latest change leaves it, for readers off the
    // message thread; written on the message thread by direct stores and by the posting thread.
    std::array<std::atomic<float>, Controls::numControls> normalisedMirror;

    // Changes posted from other threads. When the queue is full, a control's latest value waits
    // in its overflow flag instead (latestRequested holds it), so nothing is lost.
    ControlChangeQueue pendingControlChanges { pendingControlCapacity };
    std::array<std::atomic<float>, Controls::numControls> latestRequested;
    std::array<std::atomic<int>, Controls::numControls> overflowController;
    std::array<std::atomic<bool>, Controls::numControls> overflowed;
    PendingControlTimer pendingControlTimer { *this };
    TarvexEngine::Ptr ownedEngine;
    std::unique_ptr<ExternalAudioSystem> audioSystem;
    juce::StringArray patchList;
    std::unique_ptr<juce::ApplicationProperties> settings;

    JUCE_DECLARE_NON_COPYABLE (CorvellaInterface)
};
