#pragma once

// The plug-in processor: what the host's format wrapper (VST3, LV2, Standalone) talks to. It owns
// the instance's style object, its controller (and through it the engine and the audio system)
// and the update checker thread. It answers the host's questions, forwards prepare, release and
// every audio block to the controller's audio system, saves and restores the patch with the
// host's project, and exposes the first Controls::numHostParameters controls as host parameters.
//
// Construction does only what must exist at once; the rest of the start-up runs on a timer of
// startupTickMs, one StartupStep a tick: openMidiAndModuleLists applies the input gain, opens the
// MIDI output where the host takes no MIDI from the plug-in and rebuilds the module lists;
// restoreRack restores the rack from what was asked last: the patch a program change asked for when
// one came after the host's last state (or with none), else the host's saved state, else the last
// patch (the empty patch when no patch can be read, so the player always runs with the controls'
// values);
// startRecognition switches recognition on; the next callback, stopTimer, stops the timer.
//
// Loaded by a host through JUCE's LV2 or VST3 wrapper, the processor keeps no connection to the X
// display while no editor is open, and the loss of one does not end the host (DisplayConnection).
//
// The host is told the rack's latency (setLatencySamples()): at each prepare, and when the
// controller's update finds it changed (a module, the sync delay, a hosted plug-in's own report).
//
// A control's change made in the plug-in (a patch, MIDI learn, the editor) is told to the host as
// a change of its parameter, on the message thread. A VST3 host hears it only once it has set the
// processor up (its first prepare): before that it may still be building its own parameter tables
// on its thread while the start-up patch loads on the plug-in's, and an edit then races them. What
// changed before is told on the message thread right after that prepare.
//
// The update check is the processor's too: its first editor makes it (CorvUpdateChecker), and the
// maker's server is asked once in the processor's life however often the editor opens.
//
// The processor owns the engine's message-thread heartbeat (ControllerHeartbeat), which runs
// from construction to destruction whether or not an editor is open: program changes, MIDI learn,
// the recorder, received share texts, the control changes hosts post from other threads and the
// release of retired modules need no editor. An editor only watches what the heartbeat hands its
// observers, and its main window ticks after each beat instead of running a timer of its own, so
// the heartbeat is the one timer of the plug-in that beats at rest.
//
// Threads: the host builds and deletes the processor, and calls the state operations, on its own
// threads, which in LV2 and VST3 need not be JUCE's message thread: the state is handed to the
// message thread under a lock, and the destructor holds the message thread while it takes the
// instance apart. processBlock() runs on the host's render thread and allocates nothing once the
// processor is prepared. The timers and the late state's application run on the message thread.

#include "engine/ControllerHeartbeat.h"
#include "engine/CorvellaInterface.h"
#include "model/XmlStateBlob.h"
#include "shell/PageTable.h"
#include "ui/toolkit/UiStyle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ControlParameter;
class CorvUpdateChecker;
class DisplayConnection;
class HostState;
class MessageThreadRest;
class UpdateCheckerThread;

class MCPlugin : public juce::AudioProcessor,
                 public CorvellaInterface::ControlObserver,
                 public juce::Timer,
                 private juce::AsyncUpdater,
                 private CorvellaInterfaceObserver
{
public:
    static constexpr int startupTickMs = 1000;
    static constexpr juce::uint32 stateMagic = XmlStateBlob::magic;
    static constexpr int stateHeaderBytes = XmlStateBlob::headerBytes;

    /** The steps of the staged start-up, one a timer tick, in the order they run. */
    enum class StartupStep
    {
        openMidiAndModuleLists, // input gain, MIDI output, the MIDI machine list and module lists
        restoreRack,            // the host's saved state, or the last patch
        startRecognition,
        stopTimer // the callback after the last step, and any later one
    };

    /** The step the timer callback with this index (0 for the first) runs. */
    static StartupStep getStartupStep (int tick) noexcept;

    /** The factory's work: fills the process-wide page table when it is empty and builds a
        processor for the wrapper type JUCE's wrapper announced (AudioProcessor's
        setTypeOfNextNewPlugin). Message thread. */
    static std::unique_ptr<MCPlugin> create();

    /** The same, announcing the wrapper type first (for tools and tests). */
    static std::unique_ptr<MCPlugin> create (WrapperType wrapper);

    ~MCPlugin() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** An offline render of this instance (a host's bounce, a freewheeling JACK) waits for its
        rack's background work (TarvexPlayer::setRenderingOffline()); other instances of the
        process keep their own mode. Any thread, the render thread too. */
    void setNonRealtime (bool isNonRealtime) noexcept override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    /** The patch as a state blob, named with its patch's name (HostStateName): before the
        restoreRack step, what that step is about to restore (a program change's patch, the
        pending host state or the start-up patch); the pending host state while it waits to be
        applied; else the controller's current patch. */
    void getStateInformation (juce::MemoryBlock& dest) override;

    /** Reads a state blob and keeps its patch for the restoreRack step; after that step the patch
        is applied on the message thread (at once when this is the message thread), and the name
        it carries becomes the current patch's (CorvellaInterface::restoreHostState()). A program
        change that comes after the state and before it is applied wins: the state is not applied.

        Restoring tells the host nothing it does not know: until the patch is applied, the host
        parameters answer the values its restore gives them, and a VST3 host, which reads every
        parameter back once it has handed the state, hears no edit when the restore then sets
        them. (An LV2 host reads nothing back: it hears the values that changed, which it takes as
        no edit.) Any thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    const juce::String getInputChannelName (int index) const override;
    const juce::String getOutputChannelName (int index) const override;
    bool isInputChannelStereoPair (int) const override { return false; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    //==============================================================================
    /** The staged start-up (message thread). */
    void timerCallback() override;

    /** A control's stored value changed: the host hears of it, a VST3 host only once it has
        prepared the processor (message thread). */
    void controlChanged (int id, float normalisedValue) override;

    //==============================================================================
    /** The state blob of a patch (model/XmlStateBlob.h). */
    static void writeStateBlob (const juce::XmlElement& patch, juce::MemoryBlock& dest);

    /** The patch of a state blob, or null with the reason (model/XmlStateBlob.h). */
    static std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes,
                                                            juce::String* problem = nullptr);

    /** When channel 1 is silent (every sample == 0) and channel 0 is not, channel 0 is copied
        into channel 1, and the other way round; a buffer marked clear is left alone. Any thread;
        no allocation. */
    static void repairSilentChannel (juce::AudioBuffer<float>& buffer);

    //==============================================================================
    CorvellaInterface* getController() const noexcept { return controller.get(); }
    UiStyle& getStyle() noexcept { return style; }
    UpdateCheckerThread* getUpdateChecker() const noexcept { return updateChecker.get(); }

    /** The run's update check, made when the first editor opens; null before. */
    CorvUpdateChecker* getUpdateCheck() const noexcept { return updateCheck.get(); }
    const std::vector<PageRecord>& getPages() const noexcept { return pages; }
    int getInstanceNumber() const noexcept { return instanceNumber; }
    const juce::String& getWrapperDescription() const noexcept { return wrapperDescription; }
    /** The number of start-up timer callbacks so far. */
    int getStartupTick() const noexcept { return startupTick; }

    /** The engine's message-thread heartbeat (running while the processor lives). */
    ControllerHeartbeat& getHeartbeat() const noexcept { return *heartbeat; }

    /** The host parameter of a control (below Controls::numHostParameters), or null. */
    ControlParameter* getControlParameter (int id) const noexcept;

    /** True while a state from the host waits to be applied. Any thread. */
    bool isStateWaiting() const;

    /** The number of processors made since the library was loaded or the last one open went (the
        newest one's instance number). Message thread. */
    static int getInstanceCount() noexcept;

private:
    MCPlugin();

    void handleAsyncUpdate() override;

    /** Tells this instance's rack whether the host renders it offline (isNonRealtime()). */
    void tellRackRenderingMode() noexcept;

    /** The rack's latency changed: the host hears of it (message thread). */
    void latencyChanged (int samples) override;
    void restoreFromSettings();

    /** A program change asked for a patch: it wins over a host state that came before it. */
    void patchRequested (const juce::String& name) override;

    /** Once the host has prepared the processor, tells it the values of the parameters that
        changed before (those it does not know already). Message thread. */
    void tellHostChangesMadeBeforeSetUp();

    UiStyle style;
    juce::AudioBuffer<float> outputBuffer;
    std::unique_ptr<UpdateCheckerThread> updateChecker;

    int startupTick = 0;
    int instanceNumber = 0;
    // The first block after a prepare notes its thread: cleared by prepareToPlay (processing
    // stopped), then set by the render thread.
    bool renderThreadNoted = false;
    // Whether the host may hear parameter edits: a VST3 host from its first prepare (set on the
    // host's thread), the others from the start.
    std::atomic<bool> hostIsSetUp { true };
    bool changesHeldFromHost = false; // a change came before the host was set up; message thread
    juce::String wrapperDescription;
    std::unique_ptr<CorvellaInterface> controller;
    std::unique_ptr<ControllerHeartbeat> heartbeat; // made after the controller, gone before it
    std::vector<PageRecord> pages;
    std::array<ControlParameter*, Controls::numHostParameters> parameters {};
    std::unique_ptr<HostState> hostState; // made after the parameters, gone before the controller
    std::unique_ptr<juce::SharedResourcePointer<MessageThreadRest>> messageThreadRest; // LV2 only
    // Loaded by a host through the LV2 or VST3 wrapper: the X connection only while a window is
    // open, and none lost with the host.
    std::unique_ptr<juce::SharedResourcePointer<DisplayConnection>> displayConnection;
    std::unique_ptr<CorvUpdateChecker> updateCheck; // gone before the thread and the controller

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MCPlugin)
};
