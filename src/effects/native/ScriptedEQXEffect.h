#pragma once

// The host of an equaliser ("EQX") module: the 102-band bell bank (EQXBandBank) over the
// instrument's signal, steered once per block by the module. The module hears the block's notes
// ("ProcessFrame"), then names for every MIDI pitch a partial frequency and a gain ("ProcessEq");
// the band nearest each named partial (pitches 28 to 127, partials above 20 Hz) moves towards that
// gain, and bands nobody names drift back to 1. The output's two channels are channel 0's result.
//
// The module's smoothing setting is the host value A of "Prepare" (10 before the module sets it):
// named bands reach their gain in about (setting + 10) / 10 ms.
//
// What the module gives is distrusted: both arrays are zeroed before "ProcessEq" (so entries it
// leaves are "no partial"), entries that are not numbers are skipped, gains are kept within
// 0.01 .. 30 and the smoothing setting within 0 .. maxSmoothingSetting. A module that faults is
// called no more; its bands drift back to 1 and the signal then passes unchanged.
//
// Blocks of any length are processed in pieces of at most maxPieceSamples; a block without a
// frame passes unchanged.
//
// Threads: as ScriptedEffect; process() allocates nothing.

#include "effects/native/EQXBandBank.h"
#include "effects/native/ScriptedEffect.h"

class ScriptedEQXEffect : public ScriptedEffect
{
public:
    /** The longest piece of a block the module steers at once. */
    static constexpr int maxPieceSamples = 512;

    /** The smoothing setting before the module sets one, and the largest one taken (100 s). */
    static constexpr int initialSmoothingSetting = 10;
    static constexpr int maxSmoothingSetting = 1000000;

    /** The harmonics count and the scratch values of "Prepare" (value B and C). */
    static constexpr int scratchValueB = 10;
    static constexpr double scratchValueC = 10.0;

    /** Partials at or below this frequency (Hz) are not shaped. */
    static constexpr float lowestPartial = 20.0f;

    ScriptedEQXEffect (const juce::String& effectName, uint8_t instrumentMode, const juce::String& modulePath,
                       std::unique_ptr<NativeModule> module);
    ~ScriptedEQXEffect() override;

    /** Stores the rate, tunes the bank and calls "Prepare" (mode, rate, 8, &smoothing setting,
        scratch B, scratch C). */
    void prepare (int sampleRate, int blockSize) override;

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** The module's smoothing setting as the next block uses it. */
    int getSmoothingSetting() noexcept;

    /** The retention per gain step for a smoothing setting at a rate. */
    static double smoothingCoefficient (int smoothingSetting, double sampleRate) noexcept;

    const EQXBandBank& getBank() const noexcept { return bank; }

private:
    /** One piece: the module's partials and gains, then the bank over the samples. */
    void processPiece (float* samples, int n, const TarvexFrame& frame);

    /** Names the bands the module's arrays ask for. */
    void applyModuleGains() noexcept;

    /** Runs the bank over the samples with the effect's rate. */
    void runFilterBank (float* samples, int n, double smoothing) noexcept;

    EQXBandBank bank;
    std::array<float, nativeEqPitches> partialFrequencies {};
    std::array<float, nativeEqPitches> partialGains {};

    JUCE_DECLARE_NON_COPYABLE (ScriptedEQXEffect)
};
