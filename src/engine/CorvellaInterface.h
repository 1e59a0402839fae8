#pragma once

// The controller between the plug-in shell and user interface on one side and the engine on the
// other. The plug-in processor makes one per plug-in instance. The controller owns the engine,
// the audio system, the log file and the patch tree, and wires the collaborators that do the
// work: the user settings and folders (UserSettings), the controls' values (ControlStore, which
// applies them through PlayerControls), MIDI learn (MidiLearn), the patch files (PatchLibrary),
// the patch in the rack (CurrentPatch), the patch restore (PatchRestore), the patch a start loads
// (StartupPatchChoice), the program changes (ProgramChangeRequest), the module catalogue
// (ModuleCatalogue), the received share texts (ShareTextQueue) and the first-run content
// (FirstRunContent). It publishes the process-wide values (ProcessValues) that the whole program
// reads.
//
// Construction installs the crash handler, opens the settings (UserSettings: an unreadable file
// is set aside, refused values removed) and the log, writes the first-run content when it is due
// (FirstRunContent::writeIfDue()), saves the settings once, makes the engine, registers as engine
// and platform observer and makes the audio system. The patch a start loads is decided once
// (StartupPatchChoice), for the start-up's load (loadStartupPatch()) and for a host's state taken
// before it (readStartupPatch()); the load is protected by StartupPatchGuard: a start that ends
// during it makes the next start use the empty patch, once. The patch the user loads, saves or
// renames is the one the next start loads (StartupPatchChoice too). Destruction saves the
// settings, leaves the platform, deletes the audio system, then the engine (whose last log lines
// it still writes), then everything else.
//
// As engine observer it writes the engine's log lines with their level, learns MIDI controllers
// for controls and drives the learned controls, and turns program changes into a patch load
// programChangeUpdates updates later (ProgramChangeRequest): the patch is looked up in the patches
// folder as it is when the change arrives, and a change naming the patch already loaded is logged
// and ignored.
//
// Threads: everything on the message thread, except
//  - logMessage() and writeLog(), which the engine may call from the thread the host prepares
//    the plug-in on (the logger keeps entries whole);
//  - setNormalisedControlValue() and getNormalisedControlValue(), which a host calls from its
//    parameter or audio thread (ControlStore says what happens there);
//  - sendNote() and sendMidiMessage(), from the one thread that produces into the engine's queue;
//  - the crash handler, which runs on the thread that received the signal.

#include "engine/ControlStore.h"
#include "engine/CurrentPatch.h"
#include "engine/ExternalAudioSystem.h"
#include "engine/FirstRunContent.h"
#include "engine/InterfaceObservers.h"
#include "engine/LogFile.h"
#include "engine/MidiLearn.h"
#include "engine/PatchLibrary.h"
#include "engine/PatchRestore.h"
#include "engine/Platform.h"
#include "engine/PlayerControls.h"
#include "engine/ProcessValues.h"
#include "engine/ProgramChangeRequest.h"
#include "engine/ShareTextQueue.h"
#include "engine/StartupPatchChoice.h"
#include "engine/TarvexEngine.h"
#include "engine/TarvexEngineObserver.h"
#include "engine/UserSettings.h"
#include "model/Tuning.h"
#include "rack/MissingInstrument.h"
#include "rack/ModuleCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class UiStyle;

namespace LiveControllers
{
class Membership;
}

/** Told about the controller's patch changes. Every notification does nothing by default. */
class CorvellaInterfaceObserver
{
public:
    virtual ~CorvellaInterfaceObserver() = default;

    /** The current patch or its contents changed. */
    virtual void patchChanged() {}

    /** A short message for the user about a change they did not make on screen: "Patch: " and
        the name of a patch a MIDI program change loaded, the name of a patch a received share
        text loaded, or why a received share text was refused. Message thread. */
    virtual void showMessage (const juce::String& text) {}

    /** A MIDI program change selected this patch; the controller loads it a few updates later. */
    virtual void patchRequested (const juce::String& name) {}

    /** The user or a program change chose this patch (loaded, saved or renamed it): it is the one
        the next start loads. Not sent for the start-up's own load or a host's state. */
    virtual void patchChosen (const juce::String& name) {}

    /** An engine log line and its level. May arrive off the message thread. */
    virtual void logMessage (LogLevel level, const juce::String& text) {}

    /** The rack's latency changed (getLatencySamples()). Message thread. */
    virtual void latencyChanged (int samples) {}
};

class CorvellaInterface : public TarvexEngineObserver,
                          public PlatformObserver
{
public:
    static constexpr int noMidiLearnControl = MidiLearn::noControl;
    static constexpr int programChangeUpdates = 10; // updates until a requested patch loads

    using ControlObserver = ::ControlObserver;

    /** wrapperTypeName names the plug-in format ("VST3", "LV2", "Standalone"); wrapperDescription
        is wrapperTypeName + " (" + instanceNumber + ")". */
    CorvellaInterface (UiStyle* style, const juce::String& productName, const juce::String& version,
                       const juce::String& wrapperTypeName, const juce::String& hostName, int instanceNumber,
                       const juce::String& wrapperDescription);
    ~CorvellaInterface() override;

    //==============================================================================
    UiStyle* getStyle() const noexcept { return style; }
    const juce::String& getVersion() const noexcept { return version; }
    const juce::String& getDefaultPatchName() const noexcept { return defaultPatchName; }

    /** True in the Standalone wrapper, whose host takes no MIDI from the plug-in: MIDI leaves only
        through the selected MIDI output device, and the start-up selects the virtual source. In
        the other formats MIDI goes to the host as well. */
    bool sendsMidiOnlyToDevice() const noexcept { return standalone; }

    /** True in the Standalone wrapper: the program running is the standalone edition itself. */
    bool isStandalone() const noexcept { return standalone; }

    /** The product name, " #" and the instance number ("Dunmerro #1"). */
    juce::String makeInstanceName() const;

    /** The named user folder (UserSettings::getUserFolder()). */
    juce::File getUserFolder (const juce::String& name) { return settings->getUserFolder (name); }

    /** True when the setting "eula-plugin" holds the running version. */
    bool isEulaAccepted() { return settings->isEulaAccepted (version); }
    void setEulaAccepted() { settings->setEulaAccepted (version); }

    juce::String getPatchDescription() const;
    void setPatchDescription (const juce::String& text);

    void setInstrumentsSetting (const juce::String& text);

    /** Store the folder and rebuild the module catalogue. */
    void setSfzFolder (const juce::String& path);
    void setCabinetFolder (const juce::String& path);
    void setReverbFolder (const juce::String& path);

    /** Stores the channel and makes it the engine's MIDI-input filter (0 = every channel). */
    void setMidiInputChannel (int channel);

    /** Stores the gain under "inputgain" as it is given (0.8 stays "0.8") and gives it to the
        player. */
    void setInputGain (double gain);

    /** Switches MIDI output off for the empty name, selects the output by name, and stores the
        name under "midioutput" when the selection succeeded. An output that could not be made
        or opened is logged as "Could not open MIDI output: <name>"; false when the name was
        refused (the previous output stays). */
    bool selectMidiOutput (const juce::String& name);

    //==============================================================================
    /** The message-thread tick (the plug-in's ControllerHeartbeat, with or without an editor):
        the engine hands over its MIDI and display frame, a requested patch counts down and loads,
        the newest received share text is loaded (receiveShareText()), and the observers hear of
        a change in the rack's latency. */
    void update();

    /** Samples the rack delays its audio by at the audio system's rate, for the host to
        compensate (TarvexPlayer::getLatencySamples()); 0 while not prepared. Message thread, or
        the host's thread preparing the plug-in. */
    int getLatencySamples() const;

    /** Queues a patch share text for the next update(), which loads it (ShareTextQueue says more)
        and makes its new patch the current one. False (the text is dropped) while one waits. One
        producer thread. */
    bool receiveShareText (const juce::String& text) { return shareTexts.receive (text); }

    /** Message thread. Once removeObserver() has returned, the observer is not called any more,
        not even with an engine line from another thread. */
    void addObserver (CorvellaInterfaceObserver* observer);
    void removeObserver (CorvellaInterfaceObserver* observer);

    /** Writes one plain line to the log. Any thread. */
    void writeLog (const juce::String& text);

    /** Saves this instance's changes of the settings (UserSettings::save()). A failure is logged
        ("Error: could not save the settings file <path>") and becomes a notice; false then. */
    bool saveSettings();

    /** What the user should be told once about this instance's start (an unreadable settings file
        set aside, settings that could not be saved, a start-up patch load that a previous start
        did not survive), oldest first; empty when all is well. */
    juce::StringArray getNotices() const;

    //==============================================================================
    // Engine and platform notifications.

    /** Writes "<level name>: <text>" (a value that is no LogLevel as LogLevel::info) and passes
        the line to the interface observers. */
    void logMessage (LogLevel level, const juce::String& text) override;

    /** Controller messages learn and drive controls (ControlStore::receiveController()); program
        changes request a patch (ProgramChangeRequest::receive()). */
    void midiFromEngine (TarvexPlayer& player, const juce::MidiMessage& message) override;

    void applicationBackground() override;
    void applicationActive() override;

    //==============================================================================
    // Controls and MIDI learn (ControlStore and MidiLearn say more).

    static const juce::String& getControlName (int id) { return ControlStore::getControlName (id); }

    float getControlValue (int id) const { return controls.getValue (id); }
    int getControlInt (int id) const { return controls.getInt (id); }

    /** Applies a control's value in its stored form, held within its range, to the engine and
        stores it, telling the control observers. Message thread. */
    void applyControlValue (int id, double value) { controls.applyValue (id, value); }

    /** Any thread. */
    float getNormalisedControlValue (int id) const { return controls.getNormalised (id); }
    void setNormalisedControlValue (int id, int controllerNumber, float value)
    {
        controls.setNormalised (id, controllerNumber, value);
    }

    void addControlObserver (ControlObserver* observer) { controls.addObserver (observer); }
    void removeControlObserver (ControlObserver* observer) { controls.removeObserver (observer); }

    MidiLearn& getMidiLearn() noexcept { return midiLearn; }

    /** The collaborators a UI context borrows (ui/bridge/UiContext.h). Message thread. */
    ControlStore& getControlStore() noexcept { return controls; }
    PatchLibrary& getPatchLibrary() noexcept { return patches; }

    //==============================================================================
    // Recognition, setters and MIDI from the user interface.

    /** Logs "<<", queues all notes off and builds the edition's recognition processor. */
    void startRecognition();

    /** Logs ">>", removes the recognition processor and queues all notes off. */
    void stopRecognition();

    /** Pitch bends on or off; the bass edition changes nothing. */
    void setPitchBends (bool on);

    /** A note-on (velocity 1 to 127, higher sent as 127) or note-off (velocity 0) on channel 1
        into the engine's queue for the next block; a full queue loses its oldest message. Called
        only from the queue's one producer thread (the message thread). */
    void sendNote (int note, juce::uint8 velocity);

    /** Any message into the engine's queue, as sendNote(). */
    void sendMidiMessage (const juce::MidiMessage& message);

    //==============================================================================
    // Patches (PatchLibrary says more of the files).

    /** False for the factory patches' names (lower-cased); the empty name tests the current
        patch. */
    bool isUserPatch (const juce::String& name) const;

    bool patchExists (const juce::String& name) { return patches.exists (name); }

    /** Writes a new patch file unless one exists: the current state (through savePatch()) or an
        empty patch document. The new patch is not loaded. */
    bool createPatch (const juce::String& name, bool fromCurrentState);

    /** Writes the current patch under the name, replacing its file; refuses the protected names
        and those a save may not write (PatchLibrary::describeSaveProblem(): a listed patch is
        written back where it lies, also in a sub-folder). A failed write keeps the old patch.
        Saving the current patch under its own name stores it as the patch the next start loads
        (StartupPatchChoice::choose()). */
    bool savePatch (const juce::String& name);

    /** Moves a patch file to a new name in its folder that has no file yet (PatchLibrary::rename()).
        The current patch name stays; when the next start was to load the old name, it loads the
        new one. */
    bool renamePatch (const juce::String& oldName, const juce::String& newName);

    /** Makes the named patch, whose file was just written from the rack (saved under a new name,
        or the current patch renamed), the current one without loading it again: the rack, and the
        windows its modules have open, stay as they are. Logs "Current Patch: <name>"; the patch
        becomes the one the next start loads. False, changing nothing, when the patch has no
        file. Message thread. */
    bool adoptPatch (const juce::String& name);

    /** Deletes a patch file; deleting the current patch loads "Default". */
    bool deletePatch (const juce::String& name);

    /** Stores the current patch name under "patch" (when a patch file is loaded), writes the rack
        into the patch tree and answers the patch tree as XML. Message thread. */
    std::unique_ptr<juce::XmlElement> createPatchXml();

    /** The names the user may give a patch, its sub-folder said in it (PatchLibrary::isValidPath()). */
    static bool isValidPatchName (const juce::String& name) { return PatchLibrary::isValidPath (name); }

    /** Restores the document (PatchRestore::restore()), then tells the interface observers when
        it was a patch (CurrentPatch::restore()). Message thread. */
    bool restorePatchState (const juce::XmlElement& document, juce::String& errorText)
    {
        return currentPatch.restore (document, errorText);
    }

    /** A host's saved state: restorePatchState() of its patch document, whose name
        (HostStateName) becomes the current patch's name; a state without a valid one leaves
        none ("Default" on screen). A document that is no patch changes nothing
        (CurrentPatch::restoreHostState()); logs "Restore Host State: <name>". The state is newer
        than any program change before it: a patch one asked for is not loaded any more. Message
        thread. */
    bool restoreHostState (const juce::XmlElement& state, juce::String& errorText);

    /** The patch tree's tuning, and a new one for the player and the tree (PatchRestore says
        more). Message thread. */
    Tuning getTuning() const { return patchRestore.getTuning(); }
    void setTuning (const Tuning& tuning) { patchRestore.setTuning (tuning); }

    const juce::StringArray& getPatchFiles (bool rescan) { return patches.getNames (rescan); }

    /** The patches a start loads, in the order it tries them: the patch the settings name, then the
        default patch (the empty patch when neither can be read); none, so the empty patch, when
        the previous start ended during its patch load, which is logged and becomes a notice.
        Decided the first time it is asked, which takes the start-up patch guard's markers;
        the same answer afterwards. Message thread. */
    const juce::StringArray& getStartupPatchNames() { return startupPatch->getNames(); }

    /** The start-up's patch: the first of getStartupPatchNames() that loads (the empty patch when
        none does), loaded under the start-up patch guard. False when no patch file was loaded.
        Message thread. */
    bool loadStartupPatch();

    /** What loadStartupPatch() loads, without loading it: the document of the first of
        getStartupPatchNames() that can be read, with its name; else the empty patch, with no name.
        For a host that takes the state before the start-up's load. Message thread. */
    std::unique_ptr<juce::XmlElement> readStartupPatch (juce::String& name) { return startupPatch->read (name); }

    /** The patch the last program change asked for (empty when none did since the last host state
        was restored), whether it is still counting down or already loaded. */
    const juce::String& getRequestedPatchName() const noexcept { return programChange.getRequestedName(); }

    /** Loads the patch the last program change asked for at once, ending its countdown: the
        start-up's answer to a program change that came before its rack restore (loaded again
        when its countdown loaded it already, before the start-up made the module catalogue).
        False when none was asked for or it could not be loaded ("Error loading project: <name>"
        is logged). Message thread. */
    bool loadRequestedPatch() { return programChange.loadNow(); }

    /** Logs "Load Patch: <name>" and makes the named patch the current one: "Default" (or the
        empty name) is the empty patch; other names are read from their file in the patches
        folder. The document is restored through restorePatchState(), and the patch becomes the
        one the next start loads (StartupPatchChoice::choose()). False when no document could be
        obtained (CurrentPatch::load()). */
    bool loadPatch (const juce::String& name, juce::String& errorText) { return currentPatch.load (name, errorText); }

    /** Loads the named patch as loadPatch() does, for this run only: the patch the next start
        loads stays the one the user chose (a render of a patch). */
    bool playPatch (const juce::String& name, juce::String& errorText)
    {
        return currentPatch.loadWithoutChoosing (name, errorText);
    }

    /** As above; after a load, missingInstrument names the SFZ bank the instrument slot asks for
        and the catalogue does not hold (findMissingInstrument()), else it is empty. */
    bool loadPatch (const juce::String& name, juce::String& errorText, juce::String& missingInstrument)
    {
        const bool loaded = loadPatch (name, errorText);
        missingInstrument = loaded ? findMissingInstrument() : juce::String();
        return loaded;
    }

    /** Writes the text as one line of the log. */
    void logPatchChange (const juce::String& text) { writeLog (text); }

    /** The patch now loaded; empty until one is. */
    const juce::String& getCurrentPatchName() const noexcept { return currentPatch.getName(); }

    /** The updates left until the patch a program change asked for loads (0: none). */
    int getPendingPatchCountdown() const noexcept { return programChange.getCountdown(); }

    //==============================================================================
    // The module catalogue and first-run content.

    /** Refills the module catalogue lists. */
    void rebuildModuleLists();

    /** Enters into the list the built-in MIDI machines and the user's scripts. */
    void rebuildMidiMachineList (ModuleList& list);

    ModuleCatalogue& getCatalogue() noexcept { return catalogue; }

    /** A module by its display name into a rack slot, and the description a name stands for in
        a slot (PatchRestore says more). Message thread. */
    juce::String loadModuleIntoSlot (int slot, const juce::String& name, const juce::String& stateText)
    {
        return patchRestore.loadModuleIntoSlot (slot, name, stateText);
    }
    juce::PluginDescription findModuleDescription (int slot, const juce::String& name) const
    {
        return patchRestore.findModuleDescription (slot, name);
    }

    /** First-run content written again on request, and the files of it the user changed, which
        that replaces (FirstRunContent says more). */
    ShippedWrite createPresetPatches() { return firstRunContent().writePresetPatches(); }
    ShippedWrite createDefaultMidiMachines (bool overwrite)
    {
        return firstRunContent().writeDefaultMidiMachines (overwrite);
    }
    juce::StringArray findChangedPresetPatches() { return firstRunContent().findChangedPresetPatches(); }
    juce::StringArray findChangedMidiMachines() { return firstRunContent().findChangedMidiMachines(); }

    //==============================================================================
    TarvexEngine* getEngine() const noexcept { return engine; }
    TarvexPlayer* getPlayer() const noexcept;
    ExternalAudioSystem* getAudioSystem() const noexcept { return audioSystem.get(); }
    SettingsFile* getSettings() const;
    juce::File getLogFile() const;

private:
    /** Writes the fourteen rack slots into the patch tree: each slot's module by its display name
        and its state as base-64 text (PatchSlots). Message thread. */
    void savePatchSlots();

    /** The SFZ bank the current patch's instrument slot names and the catalogue does not hold. */
    juce::String findMissingInstrument() const
    {
        return ::findMissingInstrument (patchTree, catalogue.getList (ModuleCatalogue::List::instruments));
    }

    /** The crash handler: writes "Crash:", a backtrace and the audio system's status ("e <rate>
        <blocks per second>", or "No audio system" without a current controller) into the log, with signal-safe calls only.
        Signal context. */
    static void handleCrash (void* signal);

    /** writeLog() as the function the collaborators write their log lines through. */
    std::function<void (const juce::String&)> logFunction();

    /** The first-run content of this controller's settings and log. Message thread. */
    FirstRunContent firstRunContent();

    UiStyle* const style;
    const juce::String productName;
    const juce::String version;
    const juce::String wrapperTypeName;
    const juce::String defaultPatchName { "Rhodes" };
    const bool standalone;
    const int instanceNumber;

    juce::ValueTree patchTree;
    int reportedLatency = 0; // the latency the observers last heard of (message thread)

    std::unique_ptr<UserSettings> settings;
    std::unique_ptr<StartupPatchChoice> startupPatch; // made once the settings are open
    std::unique_ptr<LogFile> log;

    InterfaceObservers interfaceObservers;

    MidiLearn midiLearn { patchTree };
    PlayerControls playerControls;
    ControlStore controls { patchTree, midiLearn, playerControls };
    PatchLibrary patches;
    ModuleCatalogue catalogue;
    PatchRestore patchRestore;
    CurrentPatch currentPatch;
    ShareTextQueue shareTexts; // receiveShareText()'s one producer thread, update() on the message thread
    ProgramChangeRequest programChange;

    TarvexEngine::Ptr ownedEngine;
    std::unique_ptr<ExternalAudioSystem> audioSystem;

    // Last, so that a constructor that throws lets go of it first: the controller leaves the live
    // ones before anything else of it goes.
    std::unique_ptr<LiveControllers::Membership> liveMembership;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CorvellaInterface)
    JUCE_DECLARE_NON_COPYABLE (CorvellaInterface)
};
