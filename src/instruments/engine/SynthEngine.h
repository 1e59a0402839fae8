#pragma once

// A synthesis engine that an EngineSynth wraps as a rack instrument: it owns its program table and
// renders stereo blocks from MIDI with fixed voice arrays. The electric piano (mdaEPiano) and the
// piano (PianoEngine) are engines; so is every further built-in synthesizer that keeps programs of
// 0..1 parameters and plays a block's MIDI before the block's first sample.
//
// What an engine provides:
//  - its program table (numbers of programs and parameters, factory programs) to the base's
//    constructor;
//  - its parameters' names, display texts and unit labels, and the generic editor's layout;
//    display texts are computed from a value, so the message thread never reads render state;
//  - prepare(): the host's rate; update(): its working values derived from the current program's
//    values; process(): one block.
// An engine that changes programs from its own MIDI (a program-change message) does so on the render
// thread with getPrograms().setCurrentProgram() and derives again from getPrograms().pullChanges();
// both are lock-free and allocate nothing.
//
// Threads: the description calls are pure and may come from any thread; prepare() runs on the
// message thread (or lazily on the render thread) while no block renders; update() and process()
// run on the render thread.

#include "instruments/engine/EngineProgramTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class SynthEngine
{
public:
    SynthEngine (int numParameters, const std::vector<EngineProgramTable::Definition>& programs)
        : programTable (numParameters, programs)
    {
    }

    virtual ~SynthEngine() = default;

    EngineProgramTable& getPrograms() noexcept { return programTable; }
    const EngineProgramTable& getPrograms() const noexcept { return programTable; }

    /** A parameter value as update() may use it: within 0..1, 0 for NaN. Engines whose arithmetic
        loops on a value (a phase wrapped, a period doubled) pass every value through it. */
    static float clampParameter (float value) noexcept { return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f; }

    /** Whether prepare() takes a rate: above 0 and finite. */
    static bool isUsableRate (double sampleRate) noexcept { return sampleRate > 0.0 && sampleRate <= maxSampleRate; }

    static constexpr double maxSampleRate = 1.0e7; // beyond any host's rate

    //==============================================================================
    virtual juce::String getParameterName (int index) const = 0;

    /** The engine's display text for parameter index at the given value. */
    virtual juce::String getParameterDisplay (int index, float value) const = 0;

    /** The engine's unit text for parameter index. */
    virtual juce::String getParameterLabel (int index) const = 0;

    /** The generic editor's order of parameter indices for an editor with room for `rows` widget
        rows, with layoutGroupBreak and layoutSeparator entries (Parameterized). */
    virtual std::vector<int> getParameterLayout (int rows) const = 0;

    //==============================================================================
    /** Takes the host's sample rate (a rate of 0 or below keeps the present one) and clears what
        depends on it. update() follows. */
    virtual void prepare (double sampleRate) = 0;

    /** Derives the working values from the current program's values (getNumParameters() floats).
        Render thread, at block start. */
    virtual void update (const float* parameters) noexcept = 0;

    /** Applies every event of midi at once, then writes numSamples samples into left and right
        (replacing what they held). Render thread. */
    virtual void process (float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept = 0;

    /** A block with no events, played cheaply when the engine can tell that it would write only
        zeros: then it moves its state on exactly as process() would, writes nothing and gives
        true, and the caller fills the block with zeros. Otherwise it changes nothing and gives
        false, and the caller runs process(). An engine that cannot tell always gives false.
        Render thread. */
    virtual bool passSilence (int numSamples) noexcept
    {
        juce::ignoreUnused (numSamples);
        return false;
    }

private:
    EngineProgramTable programTable;

    JUCE_DECLARE_NON_COPYABLE (SynthEngine)
};
