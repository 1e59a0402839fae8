#pragma once

// The "Varu Dorezizoz" module: a voice module compiled into the program that reshapes a plucked
// string note by note (DeepSustainerDsp): sustain, attack (harmonics against transient), dynamics,
// edge, pluck tone, the levels of harmonics 1 to 8, the sub band's gain and a noise gate, with
// sixteen programs ("-- Select preset --" leaves the settings as they are) and a panel of seven
// knobs and eight harmonic sliders with their meters. Its "Prepare" sets the voices' attack to
// 10 ms and their release to 50 ms.
//
// Each instance keeps its own settings and state, and keeps no pointer "Prepare" hands it: two
// effects over the module never share settings, and destroying one leaves the other intact.
//
// Parameters are atomic values written on the message thread; the render thread takes them over
// (all at once) in the next "ProcessVoice" or "ProcessTransient" after a change. Meter levels
// (indices 98, 99, 100 .. 107 of "GetParameterValue") are written on the render thread and read
// anywhere.
//
// Plain C++ without the program's libraries.

#include "effects/native/DeepSustainerDsp.h"
#include "effects/native/NativeModule.h"

#include <array>
#include <atomic>

class DeepSustainerModule final : public NativeModule
{
public:
    enum Parameter
    {
        sustain,
        attack,
        dynamics,
        edge,
        plucktone,
        firstHarmonic, // 5 .. 12: harmonics 1 .. 8
        subs = firstHarmonic + DeepSustainerDsp::numHarmonics,
        noisegate,
        numParameters
    };

    static constexpr int numPrograms = 16;
    static constexpr int panelWidth = 60;
    static constexpr int voiceAttackMs = 10;
    static constexpr int voiceReleaseMs = 50;
    static constexpr double defaultOutputGain = 0.5;

    /** "GetParameterValue" indices of the meters, each shown at most maxMeterLevel. */
    static constexpr int upperLevelIndex = 98;
    static constexpr int totalLevelIndex = 99;
    static constexpr int firstHarmonicLevelIndex = 100;
    static constexpr double maxMeterLevel = 0.99;

    DeepSustainerModule();

    bool binds (NativeEntry entry) const noexcept override;

    /** Every parameter to its default, the output gain to 0.5. */
    void construct() override;

    /** Writes the voice attack and release through the pointers (not kept), tunes the sound for
        the rate and the edition's mode. */
    void prepare (char instrumentMode, int sampleRate, int harmonics, int* valueA, int* valueB,
                  double* valueC) override;

    void processVoice (signed char pitch, signed char stage, double* bands, double* envelopes,
                       double* bandsAgain) override;
    double processTransient (double sample, double envelope) override;

    const char* getParameterName (int index) override;
    double getParameterValue (int index) override;
    void getParameterText (int index, char* text, int* number, char* unit) override;
    void setParameterValue (int index, double value) override;
    int getNumPrograms() override { return numPrograms; }
    const char* getProgramName (int index) override;
    void setCurrentProgram (int index) override;

    int getEditorWidth (int) override { return panelWidth; }
    void createEditor (int editorIndex, PanelBuffer* buffer) override;

    const DeepSustainerDsp& getDsp() const noexcept { return dsp; }

private:
    /** Hands changed parameters to the sound (render thread). */
    void takeSettings() noexcept;
    SustainerSettings currentSettings() const noexcept;

    std::array<std::atomic<double>, numParameters> values;
    std::atomic<double> outputGain { defaultOutputGain };
    std::atomic<int> settingsVersion { 0 };
    int takenVersion = -1; // render thread
    DeepSustainerDsp dsp;
};
