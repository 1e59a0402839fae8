#pragma once

// The host of a native effect module (NativeModule): an effect whose parameters, programs, state,
// description and module-drawn editor come from the module, shared by the harmonic equaliser
// (ScriptedEQXEffect) and the voice effect. Name = the module file's name without its extension
// (or the built-in module's name), empty type name, editor kind EditorKind::scriptedEffect (19).
//
// A module is outside code, so everything it returns is checked before use: names and program
// names are read up to NativeModule::maxTextBytes, at most nativeMaxParameters names are
// collected, "GetParameterText" writes into zeroed buffers far larger than its 32-byte contract
// and its terminators are forced, numbers are range-checked (values to 0..1, program counts,
// editor widths), panel lengths are clamped to the buffer, and a module whose code faulted is
// called no more (every operation then answers as for an unbound entry and the audio passes).
// States are outside data too: a short or damaged block restores what it holds, values are
// clamped, and the program name is read with a bound.
//
// Threads: parameter, program, state, description and editor calls on the message thread;
// prepare() and process() on the render thread (prepare() also on the message thread before the
// effect reaches a slot); callProcessFrame() on the render thread, without allocating. Each
// kind's process() starts with the module's beginBlock(), which hands a loaded module the
// parameter changes made since the last block.

#include "effects/Effect.h"
#include "effects/native/NativeModule.h"
#include "model/Edition.h"

#include <array>
#include <cstdint>
#include <memory>

class ScriptedEffect : public Effect
{
public:
    /** The sample rate the effect reports until its first prepare. */
    static constexpr double initialSampleRate = 64100.0;

    /** Program counts beyond this are taken as this many. */
    static constexpr int maxPrograms = 1024;

    /** getParameter() passes indices up to this to the module (its meter levels). */
    static constexpr int maxMeterIndex = 255;

    /** Editor widths the module gives are kept within 1 .. maxEditorWidth half layout units. */
    static constexpr int maxEditorWidth = 255;
    static constexpr int defaultEditorWidth = 16;

    /** Layouts are built for at most this many groups. */
    static constexpr int maxLayoutGroups = 256;

    /** The buffers "GetParameterText" writes into, each far longer than its contract. */
    static constexpr int parameterTextBufferBytes = 512;

    /** The instrument mode handed to modules: the bass edition's and the guitar edition's. */
    static constexpr uint8_t bassInstrumentMode = 20;
    static constexpr uint8_t guitarInstrumentMode = 0;

    /** The module is owned by the effect; modulePath is empty for a built-in module. Call
        loadModuleInfo() once before use (the loader and the built-in effects do). */
    ScriptedEffect (const juce::String& effectName, uint8_t instrumentMode, const juce::String& modulePath,
                    std::unique_ptr<NativeModule> module);
    ~ScriptedEffect() override;

    EditorKind getEditorKind() const override { return EditorKind::scriptedEffect; }

    /** Collects the parameter names (until the module answers null, at most
        nativeMaxParameters), runs "Construct" and takes the name of program 0 as the current
        program's ("Default" without "GetProgramName"). False when the module faulted meanwhile. */
    bool loadModuleInfo();

    //==============================================================================
    int getNumPrograms() override;
    juce::String getProgramName (int index) override;
    juce::String getCurrentProgramName() override { return currentProgramName; }

    /** Selects a program of the module (indices outside its programs are ignored) and shows its
        name. */
    void setCurrentProgram (int index) override;

    int getNumParameters() override { return parameterNames.size(); }
    juce::String getParameterName (int index) override { return parameterNames[index]; }

    /** The module's value clamped to 0..1 (0 when it is not a number). Indices beyond the
        parameters, up to maxMeterIndex, reach the module too: its meter levels. */
    double getParameter (int index) override;

    /** Hands the value, clamped to 0..1, to the module; other indices and non-numbers are
        ignored. */
    void setParameter (int index, double value) override;

    /** The module's text, then its number in decimal, then its unit ("12 dB"). */
    juce::String getParameterText (int index) override;

    /** "per" = the parameter count divided by the groups (at least 1 group), rounded up: the
        indices in runs of "per", a group break before each group but the first. */
    void getParameterLayout (int groups, std::vector<int>& layout) override;

    //==============================================================================
    /** One 32-bit float per parameter, then, when a program name is shown, its UTF-8 bytes and a
        zero byte. */
    void getState (juce::MemoryBlock& state) override;

    /** Restores the parameters the block holds, then the program name that follows them (read up
        to its zero byte, the block's end or NativeModule::maxTextBytes). The program is not
        selected again. */
    void setState (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Stores the rate and marks the effect prepared; the kinds add their "Prepare" call. */
    void prepare (int sampleRate, int blockSize) override;

    /** Effect's description with format and category "EQX" when the module binds "ProcessEq",
        else "NHX"; a loaded module's path as the file-or-identifier. */
    void fillPluginDescription (juce::PluginDescription& description) override;

    //==============================================================================
    /** "CreateEditor" / "Paint" into a zeroed buffer with room to spare; the length it reports is
        kept within the record, whose content is copied into commands. False without the entry
        or when the module faulted. */
    bool createCustomEditor (int editorIndex, CustomEditorCommands* commands) override;
    bool paintCustomEditor (int editorIndex, CustomEditorCommands* commands) override;

    /** "GetEditorWidth" of the editor index, within 1 .. maxEditorWidth; 16 without it. */
    int getEditorWidth (int editorIndex) override;

    //==============================================================================
    NativeModule& getModule() noexcept { return *module; }
    bool hasFaulted() const noexcept { return module->hasFaulted(); }
    const juce::String& getModulePath() const noexcept { return modulePath; }
    uint8_t getInstrumentMode() const noexcept { return instrumentMode; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The instrument mode of an edition. */
    static uint8_t instrumentModeOf (Edition edition) noexcept
    {
        return edition == Edition::bass ? bassInstrumentMode : guitarInstrumentMode;
    }

protected:
    /** Hands the module the frame's first nativeMaxNotes notes ("ProcessFrame"). Render thread;
        no allocation. */
    void callProcessFrame (const TarvexFrame& frame);

    /** Reads a host-value cell the module may write at any time, or writes one. */
    static int readCell (const int32_t& cell) noexcept { return __atomic_load_n (&cell, __ATOMIC_RELAXED); }
    static double readCell (const double& cell) noexcept
    {
        double value;
        __atomic_load (&cell, &value, __ATOMIC_RELAXED);
        return value;
    }
    static void writeCell (int32_t& cell, int32_t value) noexcept { __atomic_store_n (&cell, value, __ATOMIC_RELAXED); }
    static void writeCell (double& cell, double value) noexcept { __atomic_store (&cell, &value, __ATOMIC_RELAXED); }

    const uint8_t instrumentMode;
    double sampleRate = initialSampleRate; // written by prepare(), read by process()

private:
    /** Runs "CreateEditor" (create) or "Paint" into the spare buffer and copies the result. */
    bool fillPanel (bool create, int editorIndex, CustomEditorCommands* commands);

    const juce::String modulePath;
    std::unique_ptr<NativeModule> module;
    juce::StringArray parameterNames;
    juce::String currentProgramName;

    // "ProcessFrame" arguments, filled per block (render thread).
    std::array<signed char, nativeMaxNotes> framePitches {};
    std::array<float, nativeMaxNotes> frameAges {};
    std::array<float, nativeMaxNotes> frameFrequencies {};
    std::array<std::array<float, nativeHarmonics>, nativeMaxNotes> frameHarmonics {};
    std::array<const float*, nativeMaxNotes> frameHarmonicPointers {};

    /** What "CreateEditor" and "Paint" write into: the record with room behind it for a module
        that writes past its end (message thread). */
    struct SparePanel
    {
        PanelBuffer panel;
        uint8_t spare[4096];
    };
    std::unique_ptr<SparePanel> sparePanel;

    JUCE_DECLARE_NON_COPYABLE (ScriptedEffect)
};
