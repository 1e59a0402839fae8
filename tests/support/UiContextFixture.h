#pragma once

// A user-interface context (ui/bridge/UiContext.h) made from small fakes, for tests of components that
// need more than the style and no controller: settings in memory, user folders in a temporary
// folder of their own, a control store over a patch tree of its own whose applier records what
// it applies (no engine), a patch library over the user folder "Patches", MIDI learn over the same
// tree, an empty module catalogue, a launcher that records and opens nothing, a session that
// records its ticks, log lines, sustain-pedal toggles, notes, MIDI messages and restores of the
// first-run content, keeps the terms' acceptance in the settings and its patch listeners for the
// test to tell, a rack of fake slots (support/RackFixtures.h), a plug-in browser collaborator that
// the test scripts (RecordingPlugins), a player of set values (support/FakeUiPlayer.h), and no
// display frame source.
//
// Message thread only (the test's thread).

#include "engine/ControlStore.h"
#include "engine/MidiLearn.h"
#include "engine/PatchLibrary.h"
#include "rack/ModuleCatalogue.h"
#include "rack/PatchKeys.h"
#include "rack/settings/SettingsKeys.h"
#include "support/FakePatchFiles.h"
#include "support/FakeUiPlayer.h"
#include "support/RackFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/UiRig.h"
#include "ui/bridge/Plugins.h"
#include "ui/bridge/UiContext.h"

#include <memory>
#include <utility>
#include <vector>

namespace fixtures
{
/** Records every control value the store applies, in order; touches no engine. */
class RecordingControlApplier : public ControlApplier
{
public:
    void applyToPlayerSettings (const ControlStore&, int, double, bool) override {}

    void applyOnMessageThread (int id, double value) override { applied.emplace_back (id, value); }

    std::vector<std::pair<int, double>> applied;
};

/** Records the web pages and folders a component asks for; opens nothing, and answers that it
    did unless the test makes every launch fail. */
class RecordingLauncher : public UiContext::Launcher
{
public:
    bool openWebPage (const juce::URL& url) override
    {
        webPages.add (url.toString (true));
        return ! failing;
    }

    bool revealInFileManager (const juce::File& fileOrFolder) override
    {
        folders.add (fileOrFolder);
        return ! failing;
    }

    juce::StringArray webPages;
    juce::Array<juce::File> folders;
    bool failing = false;
};

/** Records what the main window asks of the program; the terms' acceptance is the setting
    "eula-plugin" of the settings it is given, holding runningVersion once accepted. */
class RecordingSession : public UiContext::Session
{
public:
    static constexpr const char* runningVersion = "1.2.1";

    explicit RecordingSession (juce::PropertySet& settingsToUse)
        : settings (settingsToUse)
    {
    }

    void writeLog (const juce::String& line) override { log.add (line); }
    bool areTermsAccepted() override { return settings.getValue (SettingsKeys::eulaPlugin) == runningVersion; }

    bool acceptTerms() override
    {
        settings.setValue (SettingsKeys::eulaPlugin, runningVersion);
        ++saves;
        return true;
    }

    void toggleSustainPedal() override { ++sustainToggles; }
    void sendNote (int note, juce::uint8 velocity) override { notes.emplace_back (note, (int) velocity); }
    bool saveSettings() override
    {
        ++saves;
        return true;
    }

    juce::String getProgramVersion() override { return runningVersion; }
    juce::File getLogFile() override { return logFile; }
    juce::StringArray findChangedPresetPatches() override { return changedPresetPatches; }
    ShippedWrite restorePresetPatches() override
    {
        ++presetRestores;
        return presetRestore;
    }
    juce::StringArray findChangedMidiMachines() override { return changedMidiMachines; }
    ShippedWrite restoreDefaultMidiMachines() override
    {
        ++midiMachineRestores;
        return midiMachineRestore;
    }
    void addPatchListener (PatchListener* listener) override { patchListeners.add (listener); }
    void removePatchListener (PatchListener* listener) override { patchListeners.remove (listener); }

    /** What the controller does after a patch loads: tells the patch listeners. */
    void reportPatchChange()
    {
        patchListeners.call ([] (PatchListener& listener) { listener.patchChanged(); });
    }

    void sendMidiMessage (const juce::MidiMessage& message) override { midiMessages.push_back (message); }

    void addBeatListener (BeatListener* listener) override { beatListeners.add (listener); }
    void removeBeatListener (BeatListener* listener) override { beatListeners.remove (listener); }

    /** One beat of the program's heartbeat, as the plug-in's would tell its listeners. */
    void beat()
    {
        beatListeners.call ([] (BeatListener& listener) { listener.heartbeat(); });
    }

    int saves = 0;
    int sustainToggles = 0;
    std::vector<std::pair<int, int>> notes;      // note and velocity, in order (velocity 0: note-off)
    std::vector<juce::MidiMessage> midiMessages; // every message queued, in order
    juce::StringArray log;
    juce::File logFile;
    int presetRestores = 0;
    int midiMachineRestores = 0;
    juce::StringArray changedPresetPatches, changedMidiMachines; // what the restores would replace
    ShippedWrite presetRestore, midiMachineRestore;              // what the restores answer
    juce::ListenerList<PatchListener> patchListeners;
    juce::ListenerList<BeatListener> beatListeners;

private:
    juce::PropertySet& settings;
};

/** The plug-in browser's collaborator: entries the test sets, scans the test drives, the choices
    and folders it was given; recognition switches are logged (">>", "<<") into the session's log. */
class RecordingPlugins : public UiContext::Plugins
{
public:
    /** What a scan made by makeScan() shows; the test changes it while the scan "runs". */
    struct ScanState
    {
        juce::String startedWith = "(not started)";
        bool scanning = false;
        juce::StringArray lines;
    };

    explicit RecordingPlugins (UiContext::Session& sessionToUse)
        : session (sessionToUse)
    {
    }

    std::unique_ptr<Scan> makeScan() override
    {
        scans.push_back (std::make_shared<ScanState>());

        class FakeScan : public Scan
        {
        public:
            explicit FakeScan (std::shared_ptr<ScanState> stateToUse)
                : state (std::move (stateToUse))
            {
            }

            juce::String start (const juce::String& path) override
            {
                state->startedWith = path;
                state->scanning = true;
                return {};
            }

            bool isScanning() const override { return state->scanning; }

            bool popConsoleLine (juce::String& line) override
            {
                if (state->lines.isEmpty())
                    return false;

                line = state->lines[0];
                state->lines.remove (0);
                return true;
            }

        private:
            std::shared_ptr<ScanState> state;
        };

        return std::make_unique<FakeScan> (scans.back());
    }

    void stopRecognition() override { session.writeLog (">>"); }
    void startRecognition() override { session.writeLog ("<<"); }
    juce::Array<juce::PluginDescription> listEntries() override { return entries; }
    void rebuildModuleLists() override { ++rebuilds; }

    void setSoundFolder (SoundFolder which, const juce::String& path) override
    {
        soundFolders.emplace_back (which, path);
        ++rebuilds;
    }

    bool getStandalonePath (juce::String& path) override
    {
        if (standalonePath.isEmpty())
            return false;

        path = standalonePath;
        return true;
    }

    bool acceptStandalone (const juce::File& chosen, juce::String& path) override
    {
        if (chosen.getFileName() != acceptedStandaloneName)
            return false;

        standalonePath = path = chosen.getFullPathName();
        return true;
    }

    void clearPluginCache() override { ++cacheClears; }

    bool startPluginFileAdd (const juce::File& fileOrBundle, std::function<void (const FileAdd&)> done) override
    {
        if (pendingAdd)
            return false;

        addedFiles.add (fileOrBundle);
        FileAdd outcome;
        outcome.refusals = refusedPlugins;
        outcome.added = fileOrBundle.getFileName() == acceptedPluginName ? acceptedPluginNames : juce::StringArray();
        pendingAdd = [this, outcome, done = std::move (done)] {
            if (! outcome.added.isEmpty())
                ++rebuilds;

            done (outcome);
        };
        return true;
    }

    bool isAddingPluginFile() const override { return pendingAdd != nullptr; }
    int getFileAddTimeLimitMs() const override { return fileAddTimeLimitMs; }

    /** Ends the add that runs: the lists are rebuilt when it added anything, then its asker hears
        the outcome. */
    void finishAdd()
    {
        auto finish = std::move (pendingAdd);
        pendingAdd = nullptr;

        if (finish)
            finish();
    }

    juce::Array<juce::PluginDescription> entries;
    std::vector<std::shared_ptr<ScanState>> scans;
    juce::String standalonePath;                             // empty: none valid
    juce::String acceptedStandaloneName = "Dunmerro";        // the executable acceptStandalone() takes
    juce::String acceptedPluginName = "Sine.vst3";           // the file startPluginFileAdd() adds
    juce::StringArray acceptedPluginNames { "Sine (VST3)" }; // the plug-ins it finds there
    juce::StringArray refusedPlugins;                        // what it refuses, with why, in any file
    std::vector<std::pair<SoundFolder, juce::String>> soundFolders;
    juce::Array<juce::File> addedFiles;
    std::function<void()> pendingAdd; // the add that runs, until finishAdd()
    int fileAddTimeLimitMs = 25000;
    int rebuilds = 0;
    int cacheClears = 0;

private:
    UiContext::Session& session;
};

/** A host whose figures and names the test sets; unprepared, release build until then. */
class FakeHost : public UiContext::Host
{
public:
    Audio getAudio() override { return audio; }
    float getCpuLoad (bool peak) override { return peak ? peakLoad : averageLoad; }
    juce::String getHostName() override { return hostName; }
    juce::String getProductName() override { return productName; }
    juce::String getInstanceName() override { return productName + " #1"; }
    bool isReleaseBuild() override { return releaseBuild; }
    juce::String makeVersionText (const juce::String& version) override
    {
        return version.isNotEmpty() ? version
                                    : RecordingSession::runningVersion + juce::String (releaseBuild ? "" : "  BETA");
    }

    MidiOutput getMidiOutput() override { return midiOutput; }
    void setMidiInputChannel (int channel) override
    {
        midiInputChannel = channel;
        midiInputChannels.push_back (channel);
    }

    int getMidiInputChannel() override { return midiInputChannel; }

    Audio audio;
    float averageLoad = 0.0f;
    float peakLoad = 0.0f;
    juce::String hostName { "Test Host" };
    juce::String productName { "Dunmerro" };
    bool releaseBuild = true;
    MidiOutput midiOutput;              // to the host, no port, not muted
    int midiInputChannel = 0;           // the stored one
    std::vector<int> midiInputChannels; // every channel set, in order
};

/** The collaborators of a context of fakes; they outlive the contexts made from them. */
class FakeUiCollaborators
{
public:
    FakeUiCollaborators()
        : userFolders (makeTemporaryFolder ("pelvanore-ui-"))
    {
    }

    ~FakeUiCollaborators() { userFolders.deleteRecursively(); }

    /** A context of these collaborators with the style. */
    UiContext makeContext (UiStyle& style)
    {
        UiContext context (
            style, settings, [this] (const juce::String& name) { return getUserFolder (name); }, controls, patches,
            midiLearn, catalogue, launcher, session);
        context.setRack (rack);
        context.setPlugins (&plugins);
        context.setPlayer (player);
        context.setHost (host);
        context.setPatchFiles (&patchFiles);
        return context;
    }

    /** The named folder under the temporary folder (the temporary folder itself for the empty
        name), made when missing. */
    juce::File getUserFolder (const juce::String& name) const
    {
        const auto folder = name.isEmpty() ? userFolders : userFolders.getChildFile (name);
        folder.createDirectory();
        return folder;
    }

    juce::File userFolders;
    juce::PropertySet settings;
    juce::ValueTree patchTree { PatchKeys::documentTag };
    MidiLearn midiLearn { patchTree };
    RecordingControlApplier applier;
    ControlStore controls { patchTree, midiLearn, applier };
    PatchLibrary patches { [this] { return getUserFolder ("Patches"); }, "Rhodes" };
    ModuleCatalogue catalogue;
    RecordingLauncher launcher;
    RecordingSession session { settings };
    FakeRack rack;
    RecordingPlugins plugins { session };
    FakeUiPlayer player;
    FakeHost host;
    FakePatchFiles patchFiles { patches };

    FakeUiCollaborators (const FakeUiCollaborators&) = delete;
    FakeUiCollaborators& operator= (const FakeUiCollaborators&) = delete;
};

/** A test with the program's style and look and feel (StyledTest) and a context of fakes. */
class UiContextFixture : public StyledTest
{
protected:
    FakeUiCollaborators fakes;
    UiContext context { fakes.makeContext (style) };
};
} // namespace fixtures
