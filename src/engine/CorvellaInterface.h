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
// Settings, the log and every user folder live in the maker's folder of the user configuration
// folder ($XDG_CONFIG_HOME/Pelvanore, by default ~/.config/Pelvanore).
//
// Threads: everything on the message thread, except logMessage(), which the engine may call from
// the thread the host prepares the plug-in on (the logger keeps entries whole), and the crash
// handler, which runs on the thread that received the signal.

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

    /** An engine log line and its level (0 to 4). May arrive off the message thread. */
    virtual void logMessage (int level, const juce::String& text) {}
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

class CorvellaInterface : public TarvexEngineObserver,
                          public PlatformObserver
{
public:
    static constexpr int noMidiLearnControl = 16;
    static constexpr int programChangeUpdates = 10;       // updates until a requested patch loads
    static constexpr int numModuleLists = 6;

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
                       const juce::String& wrapperTypeName, const juce::String& hostName,
                       int instanceNumber, const juce::String& wrapperDescription);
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
        name under "midioutput" when the selection succeeded. */
    bool selectMidiOutput (const juce::String& name);

    //==============================================================================
    /** The message-thread tick (the main window's 33 ms timer): the engine hands over its MIDI
        and display frame, then a requested patch counts down and loads. */
    void update();

    void addObserver (CorvellaInterfaceObserver* observer);
    void removeObserver (CorvellaInterfaceObserver* observer);

    /** Writes one plain line to the log. Any thread. */
    void writeLog (const juce::String& text);

    //==============================================================================
    // Engine and platform notifications.

    /** Writes "<level name>: <text>" (levels outside 0 to 4 as "Info") and passes the line to the
        interface observers. */
    void logMessage (int level, const juce::String& text) override;

    /** Controller messages learn and drive controls; program changes request a patch. */
    void midiFromEngine (TarvexPlayer& player, const juce::MidiMessage& message) override;

    void applicationBackground() override;
    void applicationActive() override;

    //==============================================================================
    // Controls and patches.

    /** Applies a control's normalised value, recording the MIDI controller that drove it when
        controllerNumber >= 0. Applying values comes with the control table; virtual so that the
        MIDI handling can be observed on its own. */
    virtual void setNormalisedControlValue (int id, int controllerNumber, float value);

    /** The patch names of the patches folder ("Default" and "Rhodes" always among them), sorted
        ignoring case; rebuilt when rescan is set or the list is empty. */
    const juce::StringArray& getPatchFiles (bool rescan);

    /** The first name of the patch list whose number part (the file name up to " _", digits
        only, leading zeros allowed) equals program; empty when none does or program >= 1000. */
    juce::String findPatchForProgram (int program) const;

    /** Logs "Load Patch: <name>" and makes the named patch the current one: "Default" (or the
        empty name) is the empty patch; other names are read from their file in the patches
        folder. False when no document could be obtained. */
    bool loadPatch (const juce::String& name, juce::String& errorText);

    /** Writes the text as one line of the log. */
    void logPatchChange (const juce::String& text);

    /** Refills the module catalogue lists. */
    void rebuildModuleLists();

    /** First-run content: the edition's preset patches and default MIDI machine scripts. */
    void createPresetPatches();
    void createDefaultMidiMachines (bool overwrite);

    //==============================================================================
    TarvexEngine* getEngine() const noexcept                     { return engine; }
    TarvexPlayer* getPlayer() const noexcept;
    ExternalAudioSystem* getAudioSystem() const noexcept         { return audioSystem.get(); }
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
    std::map<int, int> midiLearnMap;        // MIDI controller number -> control id
    int midiLearnControl = noMidiLearnControl;
    std::array<juce::KnownPluginList, numModuleLists> knownPluginLists;

private:
    static const juce::String& getLogLevelName (int level);

    std::unique_ptr<juce::FileLogger> log;
    std::set<CorvellaInterfaceObserver*> interfaceObservers;
    TarvexEngine::Ptr ownedEngine;
    std::unique_ptr<ExternalAudioSystem> audioSystem;
    juce::StringArray patchList;
    std::unique_ptr<juce::ApplicationProperties> settings;

    JUCE_DECLARE_NON_COPYABLE (CorvellaInterface)
};
