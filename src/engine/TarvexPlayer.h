#pragma once

// The engine's actor and the render thread's whole road. Once per host block the player copies
// and meters the instrument input, turns the host's MIDI notes into notes of its live frame, runs
// the recogniser on the mono mix (except while it rests on a quiet input, RecognitionRest.h) and
// merges the notes it recognises, runs the velocity stage, the legato stage and the four MIDI
// machine slots on a copy of the live frame (their scripts sharing one slice of the block's time,
// ScriptTimeShare), hands that copy to the message thread for display, renders the rack's audio
// chain (guitar chain, instrument chain, mix, master slots, tool slot, master gain), feeds the
// recorder, and sends the block's MIDI: every message of the frame into a queue for the message
// thread, and the note, bend and pressure messages derived from the frame into the host's MIDI
// output, the frame's within the ceiling of what a host block carries (MidiOutputCeiling). While a
// frequency-response probe is attached, the rack hears the probe's impulses and the host hears
// silence.
//
// The player owns the fifteen rack slots (four MIDI machines, the tool, the instrument and its
// effect, the guitar chain's stomp, amp, amp effect and cabinet, the master effect, the reverb
// cabinet and reverb, and the patch description, which is never processed).
//
// Host blocks longer than maxBlockSamples are processed as consecutive sub-blocks of nearly equal
// length, each through every step, so that long blocks lose neither recognition nor sound.
//
// Threads. processActorBlock() runs on the render thread. prepareActor() and releaseActor() run
// on the thread the host prepares the plug-in on, while the host processes nothing; that thread
// need not be the message thread. Construction, destruction, the recognition and shaping
// operations, the rack slots and the readers of the display frame, the recognition frame and the
// MIDI queue run on the message thread.
//
// The recogniser is built by whichever of the two non-render threads needs a new one: the message
// thread when the recognition mode, the polyphony or the tuning changes (createRecognitionProcessor(),
// setPolyphony(), setTuning()), the prepare thread when the host's rate changes. Both build,
// prepare and publish it under recogniserLock, reading the mode, polyphony and tuning the message
// thread last completed; the render thread never takes that lock (it takes the published
// recogniser through its RealtimeSwap). The render thread takes no lock and never waits
// for the message thread: the recognition frame and the display frame are its own, and each block
// publishes a copy of each through a DisplaySnapshot, which skips that hand-off while the message
// thread is reading the previous copy. Every counted object the render thread uses (recogniser,
// legato stage, slot modules, probe, recorder) is swapped through a RealtimeSwap, and the render
// thread holds its own reference for the whole block. Control values are atomics read per block;
// the velocity stage keeps its own atomic copy of what it reads of the tuning. The input resampler
// (used at host rates no recogniser runs at) is the render thread's own; prepareActor() builds it
// while the host processes nothing.
//
// Two collaborators carry duties of the block: LiveNoteSources fills the live frame from the
// host's MIDI and the recogniser, RackAudioChain renders the rack's audio and feeds the recorder.
// Both are the player's members and work on its frames, input copy and slots.
//
// The engine is the player's owner; the player needs it only to log, through the log function
// handed to the constructor.

#include "engine/ImpulseProbe.h"
#include "engine/LiveNoteSources.h"
#include "engine/LogLevel.h"
#include "engine/MidiOutputCeiling.h"
#include "engine/PluginManager.h"
#include "engine/RackAudioChain.h"
#include "engine/RecognitionRest.h"
#include "engine/SmoothedGain.h"
#include "engine/TarvexActor.h"
#include "instruments/song/Track.h"
#include "midimachines/DeferredMidiMatcher.h"
#include "midimachines/LegatoMidiProcessor.h"
#include "midimachines/MidiTransformer.h"
#include "midimachines/VelocityMidiProcessor.h"
#include "midimachines/lua/ScriptTimeShare.h"
#include "model/DisplaySnapshot.h"
#include "model/MidiMessageFifo.h"
#include "model/OutputLevels.h"
#include "model/RackSlot.h"
#include "model/RealtimeSwap.h"
#include "model/RecognitionMode.h"
#include "model/RecordingTarget.h"
#include "model/TarvexFrame.h"
#include "model/Tuning.h"
#include "recognition/RecognitionProcessor.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class TarvexPlayer : public TarvexActor,
                     public MidiTransformer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TarvexPlayer>;

    /** Where the player's log lines go, with their level. */
    using LogFunction = std::function<void (LogLevel level, const juce::String& text)>;

    static constexpr int monoBufferSamples = LiveNoteSources::monoBufferSamples;
    static constexpr int maxBlockSamples = monoBufferSamples - 1; // longest block run in one piece
    static constexpr int dryDelaySamples = RackAudioChain::dryDelaySamples;
    static constexpr int midiOutCapacity = 200;
    static constexpr int lowestSampleRate = 1;       // the audio chain runs only at rates
    static constexpr int highestSampleRate = 192999; // within these bounds (Hz)
    static constexpr float fallbackSampleRate = 44100.0f;
    static constexpr float meterDecayPerBlock = 0.98f;
    static constexpr float attackMs = 5.0f; // input envelope
    static constexpr float releaseMs = 200.0f;

    /** The pitch limits the recognition frame starts every block with. */
    static constexpr uint8_t fullRangeLowestPitch = 20;
    static constexpr uint8_t fullRangeHighestPitch = 127;

    //==============================================================================
    /** What the player needs of a recorder (a WavMuxer, or a test's own). */
    using RecordingTarget = ::RecordingTarget;

    //==============================================================================
    explicit TarvexPlayer (LogFunction logFunction = {});
    ~TarvexPlayer() override;

    /** Restarts the sample position, recomputes the envelope coefficients for the rate
        (fallbackSampleRate for a rate outside lowestSampleRate..highestSampleRate) and, when the
        rate changed, chooses the recognition rate, rebuilds the input resampler and the
        recogniser for the current mode; prepares the rack modules for the rate and
        maxBlockSamples. At a host rate no recogniser supports, the recogniser hears the input
        resampled to a supported rate (RecognitionResampler::chooseRecognitionRate(), logged once
        per rate); the MIDI keeps the host's timing, block by block. */
    void prepareActor (int sampleRate, int blockSize) override;

    /** Marks the modules of the first numProcessedSlots slots unprepared. */
    void releaseActor() override;

    /** One host block (see the class comment). Always answers 1. Render thread. */
    int processActorBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, juce::MidiBuffer& midi,
                           juce::MidiBuffer* midiOut, int position, int sampleRate) override;

    //==============================================================================
    /** Stores the mode and replaces the recogniser with one built for it and prepared for the
        last prepared rate: RecognitionMode::bass sets the bass tuning and polyphony 1 and builds
        the bass recogniser; RecognitionMode::guitar builds the monophonic guitar recogniser when
        polyphony is 1 and the polyphonic one on the player's tuning otherwise; any other mode
        leaves the player without a recogniser. The replaced recogniser is destroyed on the
        message thread once the render thread has let it go. Message thread. */
    void createRecognitionProcessor (RecognitionMode mode);

    /** Stores the polyphony (1 = monophonic) and rebuilds the recogniser for the current mode (the
        bass mode keeps 1). Message thread. */
    void setPolyphony (int voices);

    /** Installs a recogniser (or none) and gives it the pitch-bend mode. Message thread. */
    void setRecognitionProcessor (RecognitionProcessor::Ptr recogniser);
    RecognitionProcessor::Ptr getRecognitionProcessor() const { return recognitionProcessor.get(); }

    //==============================================================================
    /** The velocity (0 to 100 scale) the velocity stage gives a note of this pitch and level. */
    float computeVelocity (int pitch, float level) const;

    /** The velocity tone's tilt for a pitch, measured from the lowest open string, unclamped. */
    float getVelocityToneFactor (int pitch) const;

    /** The player's tuning: the velocity stage measures its tone tilt from its lowest open string
        (from the next block on) and the polyphonic guitar recogniser is built on it. Message
        thread. */
    void setTuning (const Tuning& newTuning);
    const Tuning& getTuning() const noexcept { return tuning; }

    /** Pitch bends on or off and their range in semitones, for the next block, the recogniser
        and the instrument slot's module (whether or not bends are on). */
    void setPitchBendMode (bool enabled, int range);

    /** Installs a new legato stage for this time (LegatoMidiProcessor::controlMaximumMs stands
        for LegatoMidiProcessor::longestLegatoMs), or removes the stage for 0 (or less). Each call
        builds a new stage, so no held note carries over. */
    void setLegato (int milliseconds);

    /** Copies the latest recognition frame a block handed over (with the pitch range the MIDI
        machines left in it) into out; false (out untouched) while the render thread is handing a
        frame over at this very moment. Never waits. Message thread. */
    bool copyRecognitionFrame (TarvexFrame& out);

    //==============================================================================
    /** Holds the display frame for the message thread: waits (spinning) until the render thread
        has finished handing a frame over, then keeps it from handing over another until
        destroyed. A block that finds the frame held skips its hand-off and never waits. */
    class ScopedDisplayFrame
    {
    public:
        explicit ScopedDisplayFrame (TarvexPlayer& player);

        const TarvexFrame& getFrame() const noexcept { return reading.getValue(); }

    private:
        const DisplaySnapshot<TarvexFrame>::ScopedRead reading;

        JUCE_DECLARE_NON_COPYABLE (ScopedDisplayFrame)
    };

    /** Copies the latest display frame (through a ScopedDisplayFrame). Message thread. */
    void copyDisplayFrame (TarvexFrame& out);

    /** Copies the output levels (the decaying peaks the last block left, each an atomic of its own)
        into out; always true. Never waits. Message thread. */
    bool copyOutputLevels (OutputLevels& out);

    /** Every MIDI message of the frames the player processed, oldest first, time-stamped with
        its sample position in its host block. Read on the message thread. */
    MidiMessageFifo& getMidiOutFifo() noexcept { return midiOutFifo; }

    PluginManager& getRackSlot (int slot) { return rackSlots[(size_t) slot]; }

    VelocityMidiProcessor& getVelocityProcessor() noexcept { return *velocityProcessor; }
    LegatoMidiProcessor::Ptr getLegatoProcessor() const { return legatoProcessor.get(); }

    /** Attaches a frequency-response probe (or detaches it with null). Message thread. */
    void setImpulseProbe (ImpulseProbe::Ptr probe) { impulseProbe.set (std::move (probe)); }
    ImpulseProbe::Ptr getImpulseProbe() const { return impulseProbe.get(); }

    /** Attaches a recorder (or detaches it with null). Message thread. */
    void setRecorder (RecordingTarget::Ptr target) { recorder.set (std::move (target)); }
    RecordingTarget::Ptr getRecorder() const { return recorder.get(); }

    /** Starts recording the instrument input into a WAV image (a WavMuxer at the last prepared
        rate) and answers true. False at once while a recorder is attached (a recording runs or
        waits for the engine to hand it over). With beatAligned the beat length is set first
        from the tempo and the last prepared rate; with dontStart nothing starts and the answer
        is false. The arguments not named are not read. Message thread. */
    bool startRecording (int, bool dontStart, int tempo, int, int, bool beatAligned);

    /** Samples per beat as startRecording() set it last; 0 before. */
    int getBeatLengthSamples() const noexcept { return beatLengthSamples.load(); }

    /** Destroys the replaced objects the render thread no longer holds: call it from a regular
        message-thread tick. */
    void releasePending();

    /** Whether the host renders this player's instance offline: every rack slot passes it on to
        its modules (PluginManager::setRenderingOffline()). Any thread, the render thread too. */
    void setRenderingOffline (bool offline) noexcept;

    //==============================================================================
    /** Makes the track the player's current track (null: none), releasing the previous one,
        parks the track position and clears the grip mask; then annotates the track on the calling
        thread where it lacks annotations: its grips, its fingers (unless its settings[0] is
        Track::noFingeringSetting) and its chord roots. Message thread. */
    void setTrack (Track::Ptr newTrack);
    Track::Ptr getTrack() const { return currentTrack; }

    /** The beat period of the current track's tempo, 60000 / tempo milliseconds; 0 without a
        track or when the track states no tempo. Message thread. */
    double getTrackBeatPeriodMs() const noexcept;

    /** Parks the track position mirror at its "no position" value. */
    void trackPositionReset() noexcept { trackPosition = noTrackPosition; }

    /** Replaces the grip mask with the pitch mask of a grip: bit (p - 28) mod 64 for the sounding
        pitch p of each note, as an 8-bit value of the grip tuning's open string, its capo and the
        note's fret. A note whose string the tuning does not have is skipped. `notes` is any range
        of notes with `string` and `fret` fields. Message thread. */
    template <typename GripNotes>
    void gripToPitchMask (const Tuning& gripTuning, const GripNotes& notes)
    {
        uint64_t mask = 0;

        for (const auto& note : notes)
        {
            const int string = (int) note.string;
            if (string < 0 || string >= Tuning::maxStrings)
                continue;

            const auto pitch = (uint8_t) (gripTuning.pitches[string] + gripTuning.capo + note.fret);
            mask |= uint64_t { 1 } << (((int) pitch - TarvexFrame::lowestSetPitch + 64) % 64);
        }

        gripMask.clear();
        if (mask != 0)
            gripMask.push_back (mask);
    }

    const std::vector<uint64_t>& getGripMask() const noexcept { return gripMask; }

    //==============================================================================
    // Settings written by the controls and the recognition switching (message thread).

    // Written on the message thread under recogniserLock; read there and, for a rebuild, on the
    // host's prepare thread under the lock.
    std::atomic<RecognitionMode> recognitionMode { RecognitionMode::none };
    std::atomic<int> polyphony { 1 };

    std::atomic<float> noiseGate { 0.1f };
    std::atomic<float> inputGain { 1.0f };
    std::atomic<float> syncDelayMs { 20.0f }; // delay of the dry guitar while an instrument plays
    std::atomic<bool> afterTouchEnabled { false };

    SmoothedGain instrumentGain { 0.5f };
    SmoothedGain ampGain { 0.5f };
    SmoothedGain masterGain { 1.0f };
    SmoothedGain masterMix { 0.5f }; // share of the instrument chain in the mix

    static constexpr float noTrackPosition = std::numeric_limits<float>::lowest();
    std::atomic<float> trackPosition { noTrackPosition };

    //==============================================================================
    // Meters and state read by the UI.

    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> guitarPeak { 0.0f };
    std::atomic<float> instrumentPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<int> recognisedNoteCount { 0 };
    std::atomic<bool> bendsEnabled { false };
    std::atomic<int> bendRange { 0 };

    /** The rate the recogniser runs at: the host's, or the rate the input is resampled to; 0
        when no rate of the recognisers can be reached. Message thread. */
    int getRecognitionRate() const noexcept { return recognitionRate.load(); }

    /** Samples processed since the last prepare (render thread). */
    int getSamplePosition() const noexcept { return audioChain.getSamplePosition(); }

    /** The rack's latency at a sample rate (RackAudioChain::getLatencySamples()). Message thread. */
    int getLatencySamples (int sampleRate) const { return audioChain.getLatencySamples (sampleRate); }

    /** The input envelope after the latest block (render thread). */
    double getInputEnvelope() const noexcept { return inputEnvelope; }

    /** The ceiling of the MIDI a host block sends: its count of messages dropped (any thread) and
        the line that says the first drop once (message thread). */
    const MidiOutputCeiling& getMidiCeiling() const noexcept { return midiCeiling; }
    bool popMidiCeilingLine (juce::String& line) { return midiCeiling.popLogLine (line); }

private:
    /** One block of at most maxBlockSamples samples. Host MIDI events from midiFrom (inclusive)
        to midiTo (exclusive) belong to it; MIDI sent to the queue is time-stamped from
        timeOffset on. */
    void processBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi,
                       int midiFrom, int midiTo, juce::MidiBuffer* midiOut, int position, int sampleRate,
                       int timeOffset);

    /** Chooses the recognition rate for a host rate and prepares the resampler. The host's
        prepare thread. */
    void prepareRecognitionRate (int sampleRate);

    /** Builds the recogniser of the stored mode, polyphony and tuning for the recognition rate
        and publishes it (none for RecognitionMode::none). Under recogniserLock. */
    void rebuildRecogniser();

    void copyInput (const juce::AudioBuffer<float>& input, int numSamples);
    void followInputEnvelope (int numSamples);
    void runNoteStages (LegatoMidiProcessor* legato);
    void setRecognitionPitchLimits (uint8_t lowest, uint8_t highest);

    /** The first midiBytes bytes of the frame's MIDI (whole messages) to the message thread. */
    void queueFrameMidi (int timeOffset, int midiBytes);

    void log (LogLevel level, const juce::String& text) const;

    //==============================================================================
    LogFunction logFunction;

    Tuning tuning; // message thread; the velocity stage keeps its own copy of what it reads

    juce::AudioBuffer<float> inputCopy;

    TarvexFrame recognitionFrame; // [render thread]
    TarvexFrame liveFrame;
    TarvexFrame machineFrame;
    ScriptTimeShare scriptTime; // the rack's scripts' share of a block (render thread)

    // The frames handed over to the message thread after each block: published by the render
    // thread, read on the message thread.
    DisplaySnapshot<TarvexFrame> recognitionSnapshot;
    DisplaySnapshot<TarvexFrame> displaySnapshot;

    MidiMessageFifo midiOutFifo { midiOutCapacity };
    juce::MidiBuffer subBlockMidiOut; // a sub-block's MIDI output before it joins the host's
    MidiOutputCeiling midiCeiling;    // [render thread], but for its count and its log line

    std::vector<NoteKey> sentNotes;
    std::vector<uint64_t> gripMask;
    Track::Ptr currentTrack; // message thread

    VelocityMidiProcessor::Ptr velocityProcessor;
    RealtimeSwap<LegatoMidiProcessor> legatoProcessor;
    juce::AudioBuffer<float> emptyAudio; // the note stages work on frames only

    RecognitionRest recognitionRest;        // skips the recogniser while the input stays quiet
    std::atomic<int> recognitionRate { 0 }; // written by prepareActor(), read when a recogniser is built

    RealtimeSwap<ImpulseProbe> impulseProbe;
    RealtimeSwap<RecognitionProcessor> recognitionProcessor;
    RealtimeSwap<RecordingTarget> recorder;

    std::atomic<int> lastPreparedSampleRate { 0 }; // written by prepareActor(), read by the recorder's start

    // Held while a recogniser is built and published and while the settings it is built from
    // change (message thread, host's prepare thread); never taken on the render thread.
    juce::CriticalSection recogniserLock;
    std::atomic<int> beatLengthSamples { 0 };
    double attackCoefficient = 0.0;
    double releaseCoefficient = 0.0;
    double inputEnvelope = 0.0;

    std::array<PluginManager, numRackSlots> rackSlots;
    LiveNoteSources noteSources { liveFrame, recognitionFrame, inputCopy, recognisedNoteCount };      // [render thread]
    RackAudioChain audioChain { *this, rackSlots.data(), inputCopy, recognitionFrame, machineFrame }; // [render thread]
    std::unique_ptr<DeferredMidiMatcher> midiMatcher;

    JUCE_DECLARE_NON_COPYABLE (TarvexPlayer)
};
