#pragma once

// What a user-interface component (a window, section, page, editor or view) may reach of the rest of
// the program, and nothing more: the style, the settings and the user folders, the control store
// with its one control path, the patch library, MIDI learn, the module catalogue, the desktop
// launcher, the session (the heartbeat's beat for the main window's tick, the log, the terms of use
// and the sustain pedal),
// the rack (its slots' modules and the patch's description), the plug-in browser's collaborator
// (scans, the plug-in cache, the sound folders), the player (tuning, meters, velocity stage) and
// the engine that hands the displays each tick's frames. Each is borrowed, so that
// a component and its test need no controller: the editor makes a context from the controller
// (fromController()), a test from small fakes (tests/support/UiContextFixture.h).
//
// The context owns none of them: every collaborator must outlive the context and every component made
// from it. Copies share the same collaborators.
//
// Threads: message thread only, like every component; the collaborators' own headers say what they
// allow elsewhere (ControlStore's normalised path is the host's, never a component's).

#include "model/OutputLevels.h"
#include "model/RackSlot.h"
#include "model/ShippedFiles.h"
#include "model/Tuning.h"
#include "model/VSTHostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class ControlStore;
class ControllerHeartbeat;
class CorvellaInterface;
class SlotEditorHolder;
class SlotEditorWindowFactory;
class MidiLearn;
class ModuleCatalogue;
class PatchLibrary;
class ResponseCaptureWatch;
class TarvexEngine;
class TarvexFrame;
class UiStyle;

namespace juce
{
class MidiMessage;
}

class UiContext
{
public:
    /** How a component hands something to the desktop. */
    class Launcher
    {
    public:
        virtual ~Launcher() = default;

        /** Opens a web page in the user's browser; false when it was refused or failed. */
        virtual bool openWebPage (const juce::URL& url) = 0;

        /** Shows a file's folder (or the folder itself) in the file manager; false when it was
            refused or failed. */
        virtual bool revealInFileManager (const juce::File& fileOrFolder) = 0;
    };

    /** What the main window asks of the running program. */
    class Session
    {
    public:
        virtual ~Session() = default;

        /** Writes one line to the program's log. */
        virtual void writeLog (const juce::String& line) = 0;

        /** Whether the user accepted the terms of use of the running version. */
        virtual bool areTermsAccepted() = 0;

        /** Records that the user accepted the terms of the running version (the setting
            "eula-plugin") and saves the settings at once; false when they could not be saved (the
            acceptance then holds for this run and is saved later). */
        virtual bool acceptTerms() = 0;

        /** Queues a sustain-pedal change (controller 64 on channel 1) that inverts the pedal state
            the last audio block saw: 127 while it is up, 0 while it is held. */
        virtual void toggleSustainPedal() = 0;

        /** Queues a note-on (velocity above 0) or note-off (velocity 0) on channel 1 into the
            engine's queue for its next block (CorvellaInterface::sendNote). */
        virtual void sendNote (int note, juce::uint8 velocity) = 0;

        /** Writes the settings file now, so that a change the user made survives however the
            program ends; false when it could not be written. */
        virtual bool saveSettings() = 0;

        /** The running version's text ("1.2.1"). */
        virtual juce::String getProgramVersion() = 0;

        /** The program's log file (it may not exist yet). */
        virtual juce::File getLogFile() = 0;

        /** The preset patches (by name) the user changed since they were written: what
            restorePresetPatches() replaces. */
        virtual juce::StringArray findChangedPresetPatches() = 0;

        /** Writes the edition's preset patches into the patches folder again, replacing files of
            the same names; other patches are untouched. Answers what was written. */
        virtual ShippedWrite restorePresetPatches() = 0;

        /** The default MIDI machine scripts ("Dynamics", "Helpers/Chords") the user changed since
            they were written: what restoreDefaultMidiMachines() replaces. */
        virtual juce::StringArray findChangedMidiMachines() = 0;

        /** Writes the default MIDI machine scripts again, replacing files of the same names, and
            refills the catalogue's MIDI machine list. Answers what was written. */
        virtual ShippedWrite restoreDefaultMidiMachines() = 0;

        /** Told when the current patch or its contents changed. */
        class PatchListener
        {
        public:
            virtual ~PatchListener() = default;
            virtual void patchChanged() = 0;

            /** A short message for the user about a change they did not make on screen (a patch
                a MIDI program change loaded, a received share text loaded or refused). */
            virtual void showMessage (const juce::String& text) { juce::ignoreUnused (text); }
        };

        /** Once removePatchListener() has returned, the listener is not called any more. */
        virtual void addPatchListener (PatchListener* listener) = 0;
        virtual void removePatchListener (PatchListener* listener) = 0;

        /** Queues any MIDI message into the engine's queue for its next block, as sendNote()
            (CorvellaInterface::sendMidiMessage): how a machine's pedal is toggled. */
        virtual void sendMidiMessage (const juce::MidiMessage& message) = 0;

        /** Told after each beat of the program's heartbeat, once the program's own work of the
            beat is done: the main window's tick, which runs no timer of its own. */
        class BeatListener
        {
        public:
            virtual ~BeatListener() = default;
            virtual void heartbeat() = 0;
        };

        /** A listener joins once; once removeBeatListener() has returned, it is not called any
            more. While one listens, the heartbeat beats at the display rate. */
        virtual void addBeatListener (BeatListener* listener) = 0;
        virtual void removeBeatListener (BeatListener* listener) = 0;
    };

    /** What the module panels and editors reach of the rack: the holder of each slot's module and
        the patch's description. */
    class Rack
    {
    public:
        virtual ~Rack() = default;

        /** The holder of the rack slot's module (0 to numRackSlots - 1); null for another number.
            The holder outlives every component made from the context. */
        virtual SlotEditorHolder* getSlot (int slot) = 0;

        /** A counted reference to the module the slot holds now; null for an empty slot or a
            number that names none. */
        VSTHostProcessor::Ptr getModule (int slot);

        /** The current patch's description, as the user wrote it. */
        virtual juce::String getPatchDescription() = 0;

        /** Replaces the current patch's description (kept with the patch and the host's state). */
        virtual void setPatchDescription (const juce::String& text) = 0;

        /** Opens the window of the slot's module's editor, made by the factory (null: the
            program's default), or brings the open one to the front; nothing for an empty slot or
            another number. */
        virtual void showModuleWindow (int slot, SlotEditorWindowFactory* factory) = 0;

        /** Loads the catalogue entry listed under this display name into the rack slot with its
            default state, or empties the slot for an empty name; empty on success, else why,
            naming the module ("Could not load NAME: " + the loader's reason), which the log is
            told too. */
        virtual juce::String loadModule (int slot, const juce::String& displayName) = 0;

        /** The sample rate and block size a module put into the rack is prepared for: the
            engine's last preparation, 0 and 0 before the first (and in a rack without an engine). */
        struct Preparation
        {
            int sampleRate = 0;
            int blockSize = 0;
        };

        virtual Preparation getPreparation() { return {}; }

        /** Puts a module that was built and prepared on this thread into the slot in place of the
            one it held, which is released (PluginManager::setInstance, pitch-bend range 0); false,
            with nothing changed, for a null module or a number naming no module slot (and in a
            rack that cannot hold modules). */
        virtual bool replaceModule (int slot, VSTHostProcessor::Ptr module);
    };

    /** What the tracking and velocity sections read of the player and how the tuning is set. */
    class Player
    {
    public:
        virtual ~Player() = default;

        /** The stored tuning of the instrument, and setting it (the player takes it at once). */
        virtual Tuning getTuning() = 0;
        virtual void setTuning (const Tuning& tuning) = 0;

        /** The input's decaying peak and how many notes the last recognition frame holds: atomics
            the render thread writes, read without waiting. */
        virtual float getInputPeak() = 0;
        virtual int getRecognisedNoteCount() = 0;

        /** Copies the latest recognition frame into out, reusing its storage; false (out
            untouched) while the render thread hands one over. Never waits. */
        virtual bool copyRecognitionFrame (TarvexFrame& out) = 0;

        /** The velocity stage's velocity for a note of this pitch and level, and its tone factor. */
        virtual float computeVelocity (int pitch, float level) = 0;
        virtual float getVelocityToneFactor (int pitch) = 0;

        /** Copies the output levels the render thread handed over last into out; false (out
            untouched) while it hands them over. Never waits, never allocates. */
        virtual bool copyOutputLevels (OutputLevels& out) = 0;

        /** The rack's frequency-response capture: while it runs the rack hears an impulse every
            responseLength samples in place of the input and the output is silent. Starting hands
            the player a new, zeroed measurement; stopping takes it back (released once the render
            thread let go of it). None here: a player without one never captures. */
        static constexpr int responseLength = 4096;
        virtual bool isCapturingResponse() { return false; }
        virtual void setCapturingResponse (bool capture) { juce::ignoreUnused (capture); }

        /** Copies the first count (up to responseLength / 2) magnitudes of the latest measurement,
            bin i at i x sample rate / responseLength Hz; false, nothing copied, without a capture
            or before its first measurement. Never waits: a copy may mix two measurements. */
        virtual bool copyResponse (float* magnitudes, int count)
        {
            juce::ignoreUnused (magnitudes, count);
            return false;
        }
    };

    /** How the host runs this instance: its names, the audio system's figures (each read on its
        own, without a lock, so one reading may mix two blocks) and the processing load. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The host's figures; all 0 before the host prepared the plug-in. */
        struct Audio
        {
            int sampleRate = 0;
            int blockSize = 0;
            int numInputChannels = 0;
            int numOutputChannels = 0;
        };

        virtual Audio getAudio() = 0;

        /** The mean (or the maximum, with peak) load of about the last second, 0 to 1. */
        virtual float getCpuLoad (bool peak) = 0;

        virtual juce::String getHostName() = 0;
        virtual juce::String getProductName() = 0;

        /** This instance's name ("Dunmerro #1"). */
        virtual juce::String getInstanceName() = 0;

        /** False in a beta build. */
        virtual bool isReleaseBuild() = 0;

        /** The display form of a version ("2.0beta" gives "2  BETA 0"); for the empty text, of the
            running version, marked beta in a beta build. */
        virtual juce::String makeVersionText (const juce::String& version) = 0;

        /** Where the instance's MIDI output goes: only to the chosen output (the Standalone) or to
            the host; the name of the open MIDI output port, empty when none is open; and whether
            the output is muted (no MIDI leaves the plug-in). */
        struct MidiOutput
        {
            bool onlyToDevice = false;
            juce::String portName;
            bool muted = false;
        };

        virtual MidiOutput getMidiOutput() = 0;

        /** Keeps only this channel (1 to 16) of incoming MIDI, or every channel for 0, and stores
            it as the setting "midiinputchannel"; and the stored channel (0 when none is). */
        virtual void setMidiInputChannel (int channel) = 0;
        virtual int getMidiInputChannel() = 0;
    };

    /** What the plug-in browser asks of the program (ui/bridge/Plugins.h). */
    class Plugins;

    /** What the script editor page asks of the program: the MIDI machine slots' modules taken out
        while it lives and put back, MIDI machines made from script files (ScriptMachines.cpp),
        their consoles, the engine's note-offs and the catalogue's MIDI machine list. */
    class Scripts
    {
    public:
        virtual ~Scripts() = default;

        /** Takes the module out of MIDI machine slot 0 to 3 and answers it; null when empty. */
        virtual VSTHostProcessor::Ptr takeMachine (int slot) = 0;

        /** Puts the module, prepared for the engine, into MIDI machine slot 0 to 3; a null
            module empties the slot. */
        virtual void putMachine (int slot, VSTHostProcessor::Ptr machine) = 0;

        /** Queues note-offs for every note into the engine's queue. */
        virtual void allNotesOff() = 0;

        /** Refills the catalogue's MIDI machine list from the scripts folder. */
        virtual void rebuildMachineList() = 0;

        /** A MIDI machine running the script (in no slot yet), with the description and link its
            OnStart gave; null with the loader's error text ("3: ..." for a script error on
            line 3). */
        static VSTHostProcessor::Ptr makeMachine (const juce::File& script, const juce::File& scriptsFolder,
                                                  juce::String& error, juce::String& description, juce::String& link);

        /** Moves the oldest line of a script machine's console into line; false when there is
            none or the module is not a script machine. An error Lua placed in the script's text
            ("[string \"...\"]:2: boom") reads as the log says it: 'Script "Octave", line 2: boom'.
            Takes only the console's own lock. */
        static bool popConsoleLine (VSTHostProcessor* machine, juce::String& line);
    };

    /** What the update check and the sound-bank download ask of the program. */
    class Downloads
    {
    public:
        virtual ~Downloads() = default;

        /** The platform's machine identifier, which the download client turns into its id. */
        virtual juce::String getMachineIdentifier() = 0;

        /** Stores the update file's instruments text (the setting "instruments"). */
        virtual void setInstrumentsSetting (const juce::String& text) = 0;

        /** A sample bank was installed: the module lists are rebuilt and the current patch is
            loaded again, so that it finds its instrument. */
        virtual void sampleBankInstalled() = 0;
    };

    /** What the patch section and its dialogs ask of the program (ui/bridge/PatchFiles.h). */
    class PatchFiles;

    /** The program's launcher: DesktopLauncher's calls, with their checks (http and https pages
        only, existing folders only) and their backend, which tests replace with
        DesktopLauncher::ScopedBackend. Lives as long as the program. */
    static Launcher& desktopLauncher();

    /** The named user folder (patches, MIDI machines, sound banks, ...), made when missing; the
        base folder for the empty name. */
    using UserFolderFinder = std::function<juce::File (const juce::String& name)>;

    /** Every collaborator is borrowed and must outlive the context and the components made from it.
        The settings are the named values the user interface keeps (rack/SettingsKeys.h names the
        program's). */
    UiContext (UiStyle& style, juce::PropertySet& settings, UserFolderFinder userFolders, ControlStore& controls,
               PatchLibrary& patches, MidiLearn& midiLearn, ModuleCatalogue& catalogue, Launcher& launcher,
               Session& session);

    /** The context of the controller's collaborators, with the controller's style (which it must
        have), the program's launcher and a session over the controller (ControllerSession), which
        the context and its copies share; the engine is the display frames' source. The session's
        beat listeners ride the heartbeat (the plug-in's, which outlives the context; without one
        they are never called). */
    static UiContext fromController (CorvellaInterface& controller, ControllerHeartbeat* heartbeat = nullptr);

    //==============================================================================
    UiStyle& getStyle() const noexcept { return style; }

    /** Get and set of the settings' named values. */
    juce::PropertySet& getSettings() const noexcept { return settings; }

    /** The named user folder (UserFolderFinder); a default file when the context has no finder. */
    juce::File getUserFolder (const juce::String& name) const;

    /** The controls' values: getValue(), applyValue() (the one path that applies a value to the
        engine and stores it) and the control observers. */
    ControlStore& getControls() const noexcept { return controls; }

    PatchLibrary& getPatches() const noexcept { return patches; }
    MidiLearn& getMidiLearn() const noexcept { return midiLearn; }
    ModuleCatalogue& getCatalogue() const noexcept { return catalogue; }
    Launcher& getLauncher() const noexcept { return launcher; }
    Session& getSession() const noexcept { return *session; }

    /** The rack: the controller's for a context made from it; else, until setRack(), a rack of
        empty slots and no description. */
    Rack& getRack() const noexcept { return *rack; }

    /** Lends the context (and its later copies) a rack, which must outlive them. */
    void setRack (Rack& rackToUse) noexcept { rack = &rackToUse; }

    /** The player: the controller's for a context made from it; else, until setPlayer(), a silent
        player in standard tuning that keeps the tuning it is given. */
    Player& getPlayer() const noexcept { return *player; }
    void setPlayer (Player& playerToUse) noexcept { player = &playerToUse; }

    /** What stops a frequency-response capture that no view shows; shared by the copies. */
    ResponseCaptureWatch& getCaptureWatch() const noexcept { return *captureWatch; }

    /** The host: the controller's for a context made from it; else, until setHost(), an
        unprepared host without names. */
    Host& getHost() const noexcept { return *host; }
    void setHost (Host& hostToUse) noexcept { host = &hostToUse; }

    //==============================================================================
    /** The engine that hands the displays each tick's frames: on the main window's tick it reads
        the display frame the player published through its DisplaySnapshot and calls the
        observers registered with it (DisplayFrameFeed, KeyboardEngineLink). Null in a context
        without an engine (the fakes'). */
    TarvexEngine* getDisplayFrameSource() const noexcept { return displayFrameSource; }
    void setDisplayFrameSource (TarvexEngine* engine) noexcept { displayFrameSource = engine; }

    /** The plug-in browser's collaborator; null in a context without one. Borrowed (or, from
        fromController(), shared by the context's copies). */
    Plugins* getPlugins() const noexcept { return plugins; }
    void setPlugins (Plugins* pluginsToUse) noexcept { plugins = pluginsToUse; }

    /** The script editor page's collaborator; null in a context without one. Borrowed (or, from
        fromController(), shared by the context's copies). */
    Scripts* getScripts() const noexcept { return scripts; }
    void setScripts (Scripts* scriptsToUse) noexcept { scripts = scriptsToUse; }

    /** The update check's and downloads' collaborator; null in a context without one. */
    Downloads* getDownloads() const noexcept { return downloads; }
    void setDownloads (Downloads* downloadsToUse) noexcept { downloads = downloadsToUse; }

    /** The patch section's collaborator; null in a context without one. */
    PatchFiles* getPatchFiles() const noexcept { return patchFiles; }
    void setPatchFiles (PatchFiles* patchFilesToUse) noexcept { patchFiles = patchFilesToUse; }

private:
    UiStyle& style;
    juce::PropertySet& settings;
    UserFolderFinder userFolders;
    ControlStore& controls;
    PatchLibrary& patches;
    MidiLearn& midiLearn;
    ModuleCatalogue& catalogue;
    Launcher& launcher;
    std::shared_ptr<Session> ownedSession; // fromController()'s; null when the session is lent
    Session* session;
    std::shared_ptr<Rack> ownedRack; // fromController()'s
    Rack* rack;
    std::shared_ptr<Player> ownedPlayer; // fromController()'s
    Player* player;
    std::shared_ptr<Host> ownedHost; // fromController()'s
    Host* host;
    TarvexEngine* displayFrameSource = nullptr;
    std::shared_ptr<Plugins> ownedPlugins; // fromController()'s
    Plugins* plugins = nullptr;
    std::shared_ptr<Scripts> ownedScripts; // fromController()'s
    Scripts* scripts = nullptr;
    std::shared_ptr<Downloads> ownedDownloads; // fromController()'s
    Downloads* downloads = nullptr;
    std::shared_ptr<PatchFiles> ownedPatchFiles; // fromController()'s
    PatchFiles* patchFiles = nullptr;
    std::shared_ptr<ResponseCaptureWatch> captureWatch; // last: goes before the player it stops
};
