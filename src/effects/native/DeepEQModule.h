#pragma once

// The "Duzu Razedava ZA" module: an equaliser module that boosts or cuts the first eight harmonics
// of every recognised note by a per-harmonic amount (-24 .. +24 dB), through the harmonic
// equaliser's bell bank. At every semitone position the strongest harmonic of any note decides the
// partial frequency and the gain; an "Attack" knob sets how fast the bank follows (it writes the
// host's smoothing setting through the pointer "Prepare" gave it).
//
// Each instance keeps its own settings and its own pointer to its own host's value, so two
// effects over the module never share settings, and no pointer outlives the effect it points
// into.
//
// Parameters (13): "Q" (shows 0, ignored), eight named harmonic gains and "9th harmonic",
// "10th harmonic" (value (gain + 24) / 48, text "<gain> dB"), "Attack" (value = attack, text
// "<980 attack + 20> ms") and "Release" (shows 0, ignored). Programs: "Natural", "Harmonic",
// "Feedback", "Pluck". Its panel: eight gain sliders with labels and an attack knob, 32 half units
// wide.
//
// Threads: as NativeModule. Settings are single atomic values written on the message thread and
// read on the render thread; the partial tables belong to the render thread.
//
// Plain C++ without the program's libraries, so that it also builds as a module library.

#include "effects/native/NativeModule.h"

#include <array>
#include <atomic>

class DeepEQModule final : public NativeModule
{
public:
    static constexpr int numParameters = 13;
    static constexpr int numPrograms = 4;
    static constexpr int numGains = 12;      // harmonics 1 .. 12 (10 shown as parameters)
    static constexpr int numShownGains = 10; // parameters 1 .. 10
    static constexpr int attackParameter = 11;
    static constexpr int panelWidth = 32;
    static constexpr float gainRangeDb = 24.0f; // gains span -24 .. +24 dB
    static constexpr float defaultAttack = 0.334f;

    enum Program
    {
        natural = 0,
        harmonic = 1,
        feedback = 2,
        pluck = 3
    };

    DeepEQModule();

    bool binds (NativeEntry entry) const noexcept override;

    /** Resets the settings: attack 0.334, every gain 0 dB, no host value, rate and count 0. */
    void construct() override;

    /** Keeps mode, rate, harmonics count and the pointer to the host's smoothing setting, and
        writes the attack's setting (1000 attack, rounded) through it. */
    void prepare (char instrumentMode, int sampleRate, int harmonics, int* valueA, int* valueB,
                  double* valueC) override;

    void processFrame (int noteCount, const signed char* pitches, const float* agesMs, const float* frequencies,
                       const float* const* harmonics) override;
    void processEq (float* frequencies, float* gains) override;

    const char* getParameterName (int index) override;
    double getParameterValue (int index) override;
    void getParameterText (int index, char* text, int* number, char* unit) override;
    void setParameterValue (int index, double value) override;
    int getNumPrograms() override { return numPrograms; }
    const char* getProgramName (int index) override;
    void setCurrentProgram (int index) override;

    int getEditorWidth (int) override { return panelWidth; }
    void createEditor (int editorIndex, PanelBuffer* buffer) override;

    /** The gain of harmonic h (1 .. numGains) in dB. */
    float getGainDb (int harmonic) const noexcept;
    float getAttack() const noexcept { return attack.load (std::memory_order_relaxed); }

private:
    /** Writes the setting for an attack through the host's pointer, when there is one. */
    void writeHostSmoothing (int setting) noexcept;

    std::atomic<int> instrumentMode { 0 };
    std::atomic<int> rate { 0 };
    std::atomic<int> harmonicsCount { 0 };
    std::atomic<int*> hostSmoothing { nullptr };
    std::atomic<float> attack { defaultAttack };
    std::array<std::atomic<float>, numGains> gainsDb {};

    // Render thread: the partial named at each MIDI position and its amplitude factor.
    std::array<float, nativeEqPitches> frequencyTable {};
    std::array<float, nativeEqPitches> gainTable {};
};
