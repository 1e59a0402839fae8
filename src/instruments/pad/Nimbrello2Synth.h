#pragma once

// "Nimbrello", the built-in pad instrument of the instrument slot. It plays every note of the
// frame with a pooled voice of three voice filters: a sampler playing a generated pad waveform of
// the note's pitch (a PadSampleBank), a drive gain, and a resonant ladder low-pass whose cutoff
// sweeps with a sine around a multiple of the note's frequency. Ended notes keep sounding in a
// released list until their envelope has faded.
//
// The bank (62 waveforms, pitches 26 to 87) is generated on a thread of its own
// (PadBankGenerator), started when the instrument is first prepared on the message thread (or by
// its timer), never merely by being made and described for the catalogue. A one-second timer
// installs the finished bank as sample bank 0 of the voice-filter context; until then voices play
// nothing. Deleting the instrument stops a running generation.
//
// Parameters (0 .. 1): 0 "Waveform" (not stored, always 0), 1 "SwCenter", 2 "SwRange",
// 3 "SwSpeed", 4 "Resonance", 5 "Drive". State: the six values as 32-bit floats.
//
// Threads: construction, parameters, state, prepare, the timer and destruction on the message
// thread; process() on the render thread, where it allocates, locks and frees nothing (voices,
// filters, note lists and buffers are made at construction). Parameters are atomics read at block
// start; the bank reaches the render thread through the context's published tables.

#include "instruments/Synth.h"
#include "instruments/pad/PadBankGenerator.h"
#include "instruments/pad/PadVoiceRenderer.h"
#include "instruments/voices/TarvexFilterContext.h"
#include "model/TarvexFrame.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class Nimbrello2Synth : public Synth,
                        public TarvexFilterContext,
                        private juce::Timer
{
public:
    using SVoiceRenderer = PadVoiceRenderer;
    using GenerateSamplesThread = PadBankGenerator;

    static constexpr const char* moduleName = "Nimbrello";

    enum Parameter
    {
        waveform = 0,
        sweepCenter,
        sweepRange,
        sweepSpeed,
        resonance,
        drive,
        numParameters
    };

    static constexpr int padBankId = 0;
    static constexpr int numPitches = 128;
    static constexpr int voicePoolSize = 2 * TarvexFrame::maxNotes; // held notes plus fading ones
    static constexpr int maxVoiceBlock = 2048;                      // longer blocks render in pieces
    static constexpr int handOverIntervalMs = 1000;

    Nimbrello2Synth();
    ~Nimbrello2Synth() override;

    EditorKind getEditorKind() const override { return EditorKind::padSynth; }

    //==============================================================================
    juce::String getName() override { return moduleName; }
    juce::String getTypeName() override { return "Pelvanore"; }
    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return {}; }
    void setCurrentProgram (int) override {}

    int getNumParameters() override { return numParameters; }
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;

    /** Stores the value of parameters 1 to 5, clamped to 0..1; NaN and other indices are ignored. */
    void setParameter (int index, double value) override;

    /** 1, 2, -2, 3, -1, 4, -2, 5: parameter 0 is not shown. */
    void getParameterLayout (int slots, std::vector<int>& layout) override;

    void getState (juce::MemoryBlock& state) override;

    /** Only a block of exactly six floats is taken, each through setParameter(). */
    void setState (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Stores the host rate as the context's rate (the sampler's pitch follows it) and, on the
        message thread, starts the bank's generation if it has not started. */
    void prepare (int sampleRate, int blockSize) override;

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** Destroys published tables no block holds any more. */
    void releaseRetired() override { releaseRetiredTables(); }

    //==============================================================================
    /** Starts the generation thread unless it has run or is running. Message thread. */
    void startGeneration();

    /** The hand-over: installs a finished generation's bank as bank 0, deletes the generator
        and stops the timer. Also the timer's tick. Message thread. */
    void installGeneratedBank();

    /** True while a generation runs or waits to be handed over. */
    bool isGenerating() const noexcept { return generator != nullptr; }

    /** True once the bank is installed. */
    bool hasBank() const { return getSampleBank (padBankId) != nullptr; }

    /** The generator, while there is one (for waiting on it). */
    PadBankGenerator* getGenerator() const noexcept { return generator.get(); }

    /** The sweep shape the editor shows (the sound's sweep is a sine). */
    const BreakpointEnvelope& getSweepShape() const noexcept { return sweepShape; }

    /** Sets the level of one point of the sweep shape (the editor's envelope). A level beyond -1
        to 1 is kept; an index naming no point or a level that is not finite changes nothing.
        Message thread: nothing on the render thread reads the shape. */
    void setSweepPointLevel (int index, float level) noexcept;

    /** The oscillator the editor's "Oscillator" selector last chose (its item's id, 0 before any
        choice), so that an editor built anew shows it again. Nothing in the sound reads it.
        Message thread. */
    int getShownOscillator() const noexcept { return shownOscillator; }
    void setShownOscillator (int id) noexcept { shownOscillator = id; }

    /** The cutoff the ladder gets for a note frequency and sweep value s (-1 .. 1). */
    static float sweepCutoff (float f0, float s, float center, float range) noexcept;

    /** Notes sounding now: held ones, then released ones still fading. Render thread. */
    const std::vector<TrackedNote>& getHeldNotes() const noexcept { return frame.notes; }
    const std::vector<TrackedNote>& getReleasedNotes() const noexcept { return releasedNotes; }

private:
    void timerCallback() override { installGeneratedBank(); }

    /** A free voice of the pool restarted for a note, or null; steals the oldest fading note
        when the pool is used up. Render thread. */
    PadVoiceRenderer* acquireVoice() noexcept;

    void findEndedKeys (const TarvexFrame& incoming);
    void moveEndedNotesToReleased();
    void addNewNotes (const TarvexFrame& incoming);
    void refreshNotes (const TarvexFrame& incoming);
    void setUpVoice (TrackedNote& note, const TarvexFilterContext::Tables* tables, float center, float range,
                     float speed, float resonanceValue, float driveValue);
    void renderPiece (juce::AudioBuffer<float>& buffer, int start, int length);
    void dropFinishedReleased();

    std::array<std::atomic<float>, numParameters> parameters;

    TarvexFrame frame;                       // render thread: the held notes and their voices
    const TarvexFrame emptyFrame;            // stands in for a missing frame
    std::vector<NoteKey> previousKeys;       // render thread
    std::vector<NoteKey> endedKeys;          // render thread
    std::vector<TrackedNote> releasedNotes;  // render thread
    std::vector<PadVoiceRenderer::Ptr> pool; // made on the message thread, restarted on the render thread
    double sweepTime = 0.0;                  // render thread, ms
    std::array<float, numPitches> noteStartTime {};
    BreakpointEnvelope sweepShape;
    int shownOscillator = 0; // message thread

    juce::AudioBuffer<float> templateBuffer; // render thread: the slot's incoming audio
    TarvexWave mixWave { 2, maxVoiceBlock };
    TarvexWave voiceWave { 2, maxVoiceBlock };

    std::unique_ptr<PadBankGenerator> generator; // message thread
    bool generationStarted = false;              // message thread

    JUCE_DECLARE_NON_COPYABLE (Nimbrello2Synth)
};
