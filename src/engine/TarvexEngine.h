#pragma once

// The top object of the audio side. The controller makes exactly one. The engine owns the
// platform layer (with the machine identifier it computes while it is built), its one actor the
// player, the list of engine observers, the queue through which the message thread sends MIDI
// into the next audio block, and the audio-file and plug-in format registries of the module
// factory.
//
// Three threads meet here:
//  - the render thread calls processBlock() once per host block: the block's MIDI passes the
//    MIDI-input channel filter, the queued MIDI joins it, the sustain pedal is followed, and the
//    player renders the block;
//  - the thread the host prepares the plug-in on calls prepare() and release();
//  - the message thread builds and destroys the engine and calls update() (the plug-in's
//    heartbeat, every 33 ms while anything watches or is in hand and every 100 ms otherwise,
//    with or without an editor), which hands the player's MIDI and then its display frame to the
//    observers, plus allNotesOff(), toggleSustain(), makeUserDirectory() and the observer
//    registration.
//
// The block call takes no lock, waits for nothing and allocates nothing in the steady state.

#include "engine/Platform.h"
#include "engine/TarvexActor.h"
#include "engine/TarvexEngineObserver.h"
#include "model/MidiMessageFifo.h"
#include "model/PointerFifo.h"
#include "model/RecordingTarget.h"
#include "model/VSTHostProcessor.h"
#include "rack/ModuleContext.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TarvexPlayer;

class TarvexEngine : public TarvexActor,
                     public PlatformObserver
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TarvexEngine>;

    static constexpr int midiFifoCapacity = 200;
    static constexpr int reservedMidiBytes = 8192; // block MIDI storage kept between blocks
    static constexpr int sustainController = 64;
    static constexpr int sustainOnThreshold = 64; // controller values from here on hold

    /** Builds the platform, the player and the format registries, writing its progress lines
        straight to `logger`. userDirectory is the folder that holds the settings file. */
    using StartupLog = std::function<void (const juce::String& line)>;
    TarvexEngine (const juce::String& userDirectory, const StartupLog& logger);

    /** Tells the observers it stops, empties the platform's observer set, switches the
        player's recognition off and releases the player while the observers still hear its
        last lines. Message thread. */
    ~TarvexEngine() override;

    //==============================================================================
    /** Logs "TarvexEngine processing <rate> <block>", stores both and prepares the player. */
    void prepare (int sampleRate, int blockSize) override;

    /** Releases the player. */
    void release() override;

    /** One host block. Answers `position` (always 0), or 0 without touching anything when
        output's length differs from input's. midiOut receives the MIDI the plug-in sends and
        may be null. Render thread. */
    int processBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, juce::MidiBuffer& midiIn,
                      juce::MidiBuffer* midiOut);

    /** Finishes the recordings handed over since the last call and passes each finished track
        to every observer; then hands the player's queued MIDI, then a copy of its display frame,
        to every observer that receives player data. Message thread. */
    void update();

    /** The host transport's position (samples) for the next block, or a negative value when the
        host gives none. When it moves back, the running recording is handed over. Render
        thread, before processBlock(). */
    void setTransportPosition (juce::int64 samples) noexcept { transportPosition = samples; }

    /** Hands the player's running recording over to the message thread: the player stops
        feeding it and the next update() finishes it. False when nothing was recording or two
        recordings still wait (the recording then goes on). Render thread; allocation-free. */
    bool handOverRecording() noexcept;

    static constexpr int finishedRecordingsCapacity = 2;

    /** Queues a note-off on channel 1 for every note from 1 to 127. Message thread. */
    void allNotesOff();

    /** Queues a sustain-pedal change on channel 1 that inverts the pedal state the last block
        saw. Message thread. */
    void toggleSustain();

    /** The named folder inside the user directory, made with its parents when missing; the
        empty file (with an error logged) when it cannot be made. Message thread. */
    juce::File makeUserDirectory (const juce::String& name);

    /** Observers in registration order; the same pointer may be added twice, and removing it
        removes every occurrence. Message thread; once removeObserver() has returned, the observer
        is not called any more, not even with a log line from the host's prepare thread. */
    void addObserver (TarvexEngineObserver* observer);
    void removeObserver (TarvexEngineObserver* observer);
    const juce::Array<TarvexEngineObserver*>& getObservers() const noexcept { return observers; }

    /** Writes one message into midiFifo; a full queue loses its oldest message instead. The
        queue has one producer: the message thread. */
    void queueMidi (const juce::MidiMessage& message);

    /** The player: the first (and only) actor. */
    TarvexPlayer* getPlayer() const noexcept;

    //==============================================================================
    /** The module factory: a new module for a catalogue entry or a stored name (the program's
        module registry, with this engine's rate, formats and user folders), or null with the
        reason in errorMessage when there is one. restoringState tells that a saved state follows
        at once. Message thread: it allocates, may read files and may start threads. */
    VSTHostProcessor::Ptr createProcessor (const juce::PluginDescription& description, bool restoringState,
                                           juce::String& errorMessage);

    /** What the module factory and the catalogue read of this engine now. Message thread. */
    ModuleContext makeModuleContext();

    /** Prepares a module for the engine's current rate and the longest block the player hands a
        module, before it reaches a slot; nothing while the engine has no rate yet (the player
        prepares its modules when the host prepares it). Message thread. */
    void prepareModule (VSTHostProcessor& module);

    //==============================================================================
    // The actor table: the engine is prepared, released and run through it.
    void prepareActor (int rate, int size) override { prepare (rate, size); }
    void releaseActor() override { release(); }
    int processEngineBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, juce::MidiBuffer& midi,
                            juce::MidiBuffer* midiOut) override
    {
        return processBlock (input, output, midi, midiOut);
    }

    //==============================================================================
    std::unique_ptr<LinuxPlatform> platform;
    const juce::File userDirectory;
    std::vector<TarvexActor::Ptr> actors;

    std::atomic<int> sampleRate { 0 };
    std::atomic<int> blockSize { 0 };

    /** 0 or above 16 lets every channel through; 1 to 16 only that channel (system messages
        never pass then). Written on the message thread. */
    std::atomic<int> midiInputChannel { 0 };

    /** Block position handed to the player; nothing changes it. */
    int position = 0;

    juce::AudioFormatManager audioFormats;
    juce::AudioPluginFormatManager pluginFormats;

    std::unique_ptr<MidiMessageFifo> midiFifo;

    /** The sustain pedal as the blocks' MIDI left it. Written on the render thread. */
    std::atomic<bool> sustain { false };

private:
    void logToObservers (LogLevel level, const juce::String& text);

    static bool passesChannelFilter (const juce::MidiMessageMetadata& event, int channel) noexcept;

    // Changed on the message thread only; held while the list is read off the message thread
    // (the log lines) and while it changes. Never taken on the render thread.
    juce::CriticalSection observerLock;
    juce::Array<TarvexEngineObserver*> observers;
    juce::MidiBuffer midiBuffer;
    juce::MidiMessage queuedMessage; // render-thread scratch for the queue's messages

    // Recordings handed over on the render thread, finished on the message thread.
    PointerFifo<RecordingTarget> finishedRecordings { finishedRecordingsCapacity };
    juce::int64 transportPosition = -1;         // [render thread]
    juce::int64 previousTransportPosition = -1; // [render thread]

    void finishHandedOverRecordings();

    JUCE_DECLARE_WEAK_REFERENCEABLE (TarvexEngine)
    JUCE_DECLARE_NON_COPYABLE (TarvexEngine)
};
