#pragma once

// One instance of a native effect module as its host effect (ScriptedEffect) calls it: the 21
// entry points of the C interface (NativeModuleTable.h) as virtual calls on an object, so that a
// module can keep its state per instance. Two kinds implement it:
//  - modules compiled into the program ("Duzu Razedava ZA", the sustainer), each instance with
//    state of its own, so that two effects over the same module never share settings or pointers;
//  - modules loaded from a library (LoadedNativeModule), which forward to the library's exports
//    inside a fault guard; such a library keeps one global state, whatever the host does.
// Entries a module does not bind answer with the defaults below and are never called by the
// host; binds() tells which are bound.
//
// The calls pass on what the module returns as it is: the host effect checks texts, numbers and
// records before it uses them.
//
// Threads, as the host calls them: beginBlock(), prepare(), processFrame(), processEq(),
// processVoice() and processTransient() on the render thread (prepare() also on the message
// thread, before the effect reaches a slot); everything else on the message thread. A module never
// sees setParameterValue() while an audio call runs: the built-in modules keep their parameters
// in atomics, and a loaded module's changes wait in a queue that beginBlock() applies on the
// render thread at the start of a block. No call allocates on the host's side.
//
// Plain C++ without the program's libraries (see NativeModuleTable.h).

#include "effects/native/NativeModuleTable.h"

class NativeModule
{
public:
    /** The longest text the host reads from a module (names, program names), in bytes. */
    static constexpr int maxTextBytes = 255;

    virtual ~NativeModule() = default;

    /** Whether the module binds the entry. */
    virtual bool binds (NativeEntry entry) const noexcept = 0;

    /** True once the module's code faulted: the host calls it no more. */
    virtual bool hasFaulted() const noexcept { return false; }

    /** The cells "Prepare" receives pointers to. They live at least as long as the module's
        code may write them: for a loaded module until its library is unloaded. */
    virtual NativeHostValues& getHostValues() noexcept { return hostValues; }

    /** Render thread, at the start of each block, before any audio call: applies what waits for
        the block (a loaded module's parameter changes). False when the module must be left alone
        for this block (the effect then passes its input). */
    virtual bool beginBlock() { return true; }

    //==============================================================================
    virtual void construct() {}
    virtual void prepare (char instrumentMode, int sampleRate, int harmonics, int* valueA, int* valueB, double* valueC)
    {
    }

    /** `harmonics` holds noteCount pointers, each to nativeHarmonics amplitudes. */
    virtual void processFrame (int noteCount, const signed char* pitches, const float* agesMs, const float* frequencies,
                               const float* const* harmonics)
    {
    }

    /** Fills both arrays of nativeEqPitches entries. */
    virtual void processEq (float* frequencies, float* gains) {}

    /** `bands` and `envelopes` hold nativeHarmonics values; `bandsAgain` is `bands`. */
    virtual void processVoice (signed char pitch, signed char stage, double* bands, double* envelopes,
                               double* bandsAgain)
    {
    }

    virtual double processTransient (double sample, double envelope) { return sample; }

    //==============================================================================
    /** A zero-terminated 8-bit text, or null past the last parameter. */
    virtual const char* getParameterName (int index) { return nullptr; }
    virtual double getParameterValue (int index) { return 0.0; }

    /** Writes into text and unit (zeroed, at least nativeParameterTextBytes each) and number. */
    virtual void getParameterText (int index, char* text, int* number, char* unit) {}
    virtual void setParameterValue (int index, double value) {}

    virtual int getNumPrograms() { return 1; }

    /** A zero-terminated 8-bit text, or null. */
    virtual const char* getProgramName (int index) { return nullptr; }
    virtual void setCurrentProgram (int index) {}

    //==============================================================================
    /** Width of a module-drawn panel in half layout units. */
    virtual int getEditorWidth (int editorIndex) { return 16; }

    /** Append layout records (createEditor) or drawing records (paint) to the buffer. */
    virtual void createEditor (int editorIndex, PanelBuffer* buffer) {}
    virtual void paint (int editorIndex, PanelBuffer* buffer) {}

private:
    NativeHostValues hostValues;
};
