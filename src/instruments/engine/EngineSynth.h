#pragma once

// The rack instrument around a synthesis engine (SynthEngine): the one adapter that the electric
// piano, the piano and every other engine instrument share. Programs, parameters and state go to
// the engine's program table; each block it turns the frame of notes into MIDI against the keys
// it sent the block before (TarvexFrame::toMidi), remembers the frame's keys, and lets the engine
// play that MIDI into the buffer's two channels. The state block is the current program index and
// the current program's record (EngineProgramTable).
//
// A subclass hands its engine to the constructor and adds nothing else but accessors.
//
// Threads: programs, parameters, state and prepare() on the message thread (prepare() also lazily
// on the render thread through processWrapper, never while a block renders); process() on the
// render thread, where it allocates nothing: the block's MIDI buffer and the key list are kept and
// reserved, and the engine's values are taken from the program table at block start.

#include "instruments/Synth.h"
#include "instruments/engine/SynthEngine.h"
#include "model/TarvexFrame.h"

#include <memory>
#include <vector>

class EngineSynth : public Synth
{
public:
    /** Bytes reserved for the block's MIDI: room for a busy frame's own events and its notes. */
    static constexpr int reservedMidiBytes = 4 * TarvexFrame::reservedMidiBytes;

    EngineSynth (const juce::String& synthName, const juce::String& synthTypeName,
                 std::unique_ptr<SynthEngine> synthEngine);
    ~EngineSynth() override;

    EditorKind getEditorKind() const override { return EditorKind::parameters; }

    //==============================================================================
    int getNumPrograms() override;

    /** "Default" for an index outside the table, else the program's name. */
    juce::String getProgramName (int index) override;
    juce::String getCurrentProgramName() override;

    /** Makes the program current; an index outside the table changes nothing. */
    void setCurrentProgram (int index) override;

    int getNumParameters() override;
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;

    /** Writes the value, clamped to 0..1, into the current program; NaN changes nothing. */
    void setParameter (int index, double value) override;

    /** The engine's display text, one blank, the engine's unit text. */
    juce::String getParameterText (int index) override;

    /** The engine's layout for the room (the electric piano's and the piano's are the same
        whatever the room). */
    void getParameterLayout (int slots, std::vector<int>& layout) override;

    //==============================================================================
    void getState (juce::MemoryBlock& state) override;

    /** Ignored unless the block is exactly 4 + the record size; the index is clamped into the
        table, bad values are clamped (EngineProgramTable::applyState). Heard from the next block. */
    void setState (const void* data, int sizeInBytes) override;

    //==============================================================================
    void prepare (int sampleRate, int blockSize) override;

    /** Plays the frame's notes into the buffer's first two channels (every sample written). */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    SynthEngine& getSynthEngine() noexcept { return *engine; }

    /** The keys sent to the engine in the last block (channel, pitch). */
    const std::vector<NoteKey>& getSentKeys() const noexcept { return sentKeys; }

    /** The MIDI the engine played in the last block. */
    const juce::MidiBuffer& getBlockMidi() const noexcept { return blockMidi; }

private:
    std::unique_ptr<SynthEngine> engine;
    std::vector<NoteKey> sentKeys;      // render thread
    juce::MidiBuffer blockMidi;         // render thread; storage kept between blocks
    std::vector<float> parameterValues; // render thread: the values the engine last derived from
    TarvexFrame emptyFrame;             // stands in for a missing frame

    static constexpr int scratchSamples = 64;
    float scratch[2][scratchSamples] {}; // render thread: the sound of a buffer without two channels

    JUCE_DECLARE_NON_COPYABLE (EngineSynth)
};
