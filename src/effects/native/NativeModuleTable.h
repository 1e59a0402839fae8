#pragma once

// The C interface of native effect modules: the 21 entry points a module library may export, in
// their fixed order, with their C signatures; the panel buffer a module's editor entries write;
// the three values "Prepare" hands a module by pointer; and the rule that tells an equaliser module
// ("EQX") from a voice module ("NHX") by the entries it exports.
//
// Plain C++ without the program's libraries, so that a module built from this repository (the
// built-in modules once more as libraries, the test modules) compiles against it alone.
//
// Threads: declarations only. NativeModule.h says which thread calls which entry.

#include <cstdint>

/** The entry points, in table order. */
enum class NativeEntry
{
    construct,        // once, after the parameter names are collected
    prepare,          // on every prepare of the effect; required
    generateWaveform, // looked up only
    loadSampleBank,   // looked up only
    processFrame,     // once per block, before the audio
    processSample,    // looked up only (counts for the kind)
    processEq,        // once per block by an equaliser effect
    processVoice,     // once per note and sample by a voice effect
    processTransient, // once per sample by a voice effect
    processResynth,   // looked up only (counts for the kind)
    processResynth2,  // looked up only (counts for the kind)
    getParameterName,
    getParameterValue,
    getParameterText,
    setParameterValue,
    getNumPrograms,
    getProgramName,
    setCurrentProgram,
    getEditorWidth,
    createEditor,
    paint
};

inline constexpr int numNativeEntries = 21;

/** The exported names, indexed by NativeEntry. */
inline constexpr const char* nativeEntryNames[numNativeEntries] = {
    "Construct",         "Prepare",          "GenerateWaveform",
    "LoadSampleBank",    "ProcessFrame",     "ProcessSample",
    "ProcessEq",         "ProcessVoice",     "ProcessTransient",
    "ProcessResynth",    "ProcessResynth2",  "GetParameterName",
    "GetParameterValue", "GetParameterText", "SetParameterValue",
    "GetNumPrograms",    "GetProgramName",   "SetCurrentProgram",
    "GetEditorWidth",    "CreateEditor",     "Paint"
};

inline constexpr const char* nativeEntryName (NativeEntry entry)
{
    return nativeEntryNames[(int) entry];
}

/** The record a module's "CreateEditor" and "Paint" append to: up to `capacity` record bytes and
    how many of them are used. The module never writes past `capacity`; the host checks that it
    did not. */
struct PanelBuffer
{
    static constexpr int capacity = 1000;

    uint8_t bytes[capacity];
    int32_t length;
};

/** The values "Prepare" hands a module by pointer (value A, value B, value C). The module may
    write them during the call and keep the pointers to write them later, from any thread: the
    host reads them as single whole values and keeps them alive as long as the module's code is
    loaded. What each value means depends on the effect (the equaliser's smoothing setting is
    value A; a voice effect's attack, release and band quality are A, B and C). */
struct NativeHostValues
{
    int32_t valueA = 0;
    int32_t valueB = 0;
    double valueC = 0.0;
};

/** The harmonics count every "Prepare" call passes, and the amplitudes per note "ProcessFrame"
    passes. */
inline constexpr int nativeHarmonics = 8;

/** The most notes "ProcessFrame" passes. */
inline constexpr int nativeMaxNotes = 32;

/** The length of the arrays "ProcessEq" fills, indexed by MIDI pitch. */
inline constexpr int nativeEqPitches = 128;

/** The most parameters a module declares. */
inline constexpr int nativeMaxParameters = 128;

/** The length of the text and unit buffers of "GetParameterText" in the interface's contract. */
inline constexpr int nativeParameterTextBytes = 32;

//==============================================================================
/** The entry points' C signatures. The "looked up only" entries have no fixed signature. */
extern "C"
{
    typedef void (*NativeConstructFunction)();
    typedef void (*NativePrepareFunction) (char instrumentMode, int sampleRate, int harmonics, int* valueA, int* valueB,
                                           double* valueC);
    typedef void (*NativeUnfixedFunction)();
    typedef void (*NativeProcessFrameFunction) (int noteCount, const signed char* pitches, const float* agesMs,
                                                const float* frequencies, const float* const* harmonics);
    typedef void (*NativeProcessEqFunction) (float* frequencies, float* gains);
    typedef void (*NativeProcessVoiceFunction) (signed char pitch, signed char stage, double* bands, double* envelopes,
                                                double* bandsAgain);
    typedef double (*NativeProcessTransientFunction) (double sample, double envelope);
    typedef const char* (*NativeGetParameterNameFunction) (int index);
    typedef double (*NativeGetParameterValueFunction) (int index);
    typedef void (*NativeGetParameterTextFunction) (int index, char* text, int* number, char* unit);
    typedef void (*NativeSetParameterValueFunction) (int index, double value);
    typedef int (*NativeGetNumProgramsFunction)();
    typedef const char* (*NativeGetProgramNameFunction) (int index);
    typedef void (*NativeSetCurrentProgramFunction) (int index);
    typedef int (*NativeGetEditorWidthFunction) (int editorIndex);
    typedef void (*NativePanelFunction) (int editorIndex, PanelBuffer* buffer);
}

/** A module library's entry points, null where it exports none, in table order. */
struct NativeModuleTable
{
    NativeConstructFunction construct = nullptr;
    NativePrepareFunction prepare = nullptr;
    NativeUnfixedFunction generateWaveform = nullptr;
    NativeUnfixedFunction loadSampleBank = nullptr;
    NativeProcessFrameFunction processFrame = nullptr;
    NativeUnfixedFunction processSample = nullptr;
    NativeProcessEqFunction processEq = nullptr;
    NativeProcessVoiceFunction processVoice = nullptr;
    NativeProcessTransientFunction processTransient = nullptr;
    NativeUnfixedFunction processResynth = nullptr;
    NativeUnfixedFunction processResynth2 = nullptr;
    NativeGetParameterNameFunction getParameterName = nullptr;
    NativeGetParameterValueFunction getParameterValue = nullptr;
    NativeGetParameterTextFunction getParameterText = nullptr;
    NativeSetParameterValueFunction setParameterValue = nullptr;
    NativeGetNumProgramsFunction getNumPrograms = nullptr;
    NativeGetProgramNameFunction getProgramName = nullptr;
    NativeSetCurrentProgramFunction setCurrentProgram = nullptr;
    NativeGetEditorWidthFunction getEditorWidth = nullptr;
    NativePanelFunction createEditor = nullptr;
    NativePanelFunction paint = nullptr;

    /** Whether the library exports the entry. */
    bool has (NativeEntry entry) const noexcept;
};

//==============================================================================
/** What a module's exports make of it. */
enum class NativeModuleKind
{
    refusedWithoutPrepare, // no "Prepare": not a module
    refusedWithoutKind,    // "Prepare", but no way to process
    equaliser,             // "EQX": hosted by the harmonic equaliser effect
    voice                  // "NHX": hosted by the voice effect
};

/** The kind rule, given which entries a module exports:
    - no "Prepare": refused;
    - a voice module when "ProcessFrame" and "ProcessSample" are both present, or any of
      "ProcessVoice", "ProcessTransient", "ProcessResynth", "ProcessResynth2" is: an equaliser
      all the same when "ProcessEq" is present;
    - otherwise an equaliser when "ProcessFrame" and "ProcessEq" are both present;
    - otherwise refused. */
template <typename HasEntry>
NativeModuleKind decideNativeModuleKind (HasEntry&& has)
{
    if (! has (NativeEntry::prepare))
        return NativeModuleKind::refusedWithoutPrepare;

    const bool voice = (has (NativeEntry::processFrame) && has (NativeEntry::processSample))
                       || has (NativeEntry::processVoice) || has (NativeEntry::processTransient)
                       || has (NativeEntry::processResynth) || has (NativeEntry::processResynth2);

    if (voice)
        return has (NativeEntry::processEq) ? NativeModuleKind::equaliser : NativeModuleKind::voice;

    if (has (NativeEntry::processFrame) && has (NativeEntry::processEq))
        return NativeModuleKind::equaliser;

    return NativeModuleKind::refusedWithoutKind;
}

inline bool NativeModuleTable::has (NativeEntry entry) const noexcept
{
    switch (entry)
    {
        case NativeEntry::construct:
            return construct != nullptr;
        case NativeEntry::prepare:
            return prepare != nullptr;
        case NativeEntry::generateWaveform:
            return generateWaveform != nullptr;
        case NativeEntry::loadSampleBank:
            return loadSampleBank != nullptr;
        case NativeEntry::processFrame:
            return processFrame != nullptr;
        case NativeEntry::processSample:
            return processSample != nullptr;
        case NativeEntry::processEq:
            return processEq != nullptr;
        case NativeEntry::processVoice:
            return processVoice != nullptr;
        case NativeEntry::processTransient:
            return processTransient != nullptr;
        case NativeEntry::processResynth:
            return processResynth != nullptr;
        case NativeEntry::processResynth2:
            return processResynth2 != nullptr;
        case NativeEntry::getParameterName:
            return getParameterName != nullptr;
        case NativeEntry::getParameterValue:
            return getParameterValue != nullptr;
        case NativeEntry::getParameterText:
            return getParameterText != nullptr;
        case NativeEntry::setParameterValue:
            return setParameterValue != nullptr;
        case NativeEntry::getNumPrograms:
            return getNumPrograms != nullptr;
        case NativeEntry::getProgramName:
            return getProgramName != nullptr;
        case NativeEntry::setCurrentProgram:
            return setCurrentProgram != nullptr;
        case NativeEntry::getEditorWidth:
            return getEditorWidth != nullptr;
        case NativeEntry::createEditor:
            return createEditor != nullptr;
        case NativeEntry::paint:
            return paint != nullptr;
    }

    return false;
}
