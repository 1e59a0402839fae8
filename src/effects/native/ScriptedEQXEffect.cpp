/*
 * Runs an equaliser module over the first channel and copies the result to the others. For each
 * piece of a block the module is given the current frame and asked for partial frequencies and
 * gains, which become targets on the nearest bands of the filter bank; the bank then filters the
 * samples in place. After a fault ProcessEq is no longer called.
 */
#include "effects/native/ScriptedEQXEffect.h"

#include <cmath>

namespace
{
/** ln (13 / 3): a named band covers that share of its way in the smoothing time. */
constexpr double smoothingExponent = 1.4663370687934272;
} // namespace

ScriptedEQXEffect::ScriptedEQXEffect (const juce::String& effectName, uint8_t mode, const juce::String& path,
                                      std::unique_ptr<NativeModule> nativeModule)
    : ScriptedEffect (effectName, mode, path, std::move (nativeModule))
{
    // Written here and not in prepare below, which sets only values B and C before calling the
    // module.
    writeCell (getModule().getHostValues().valueA, initialSmoothingSetting);
    bank.setSampleRate ((int) sampleRate);
}

ScriptedEQXEffect::~ScriptedEQXEffect() = default;

void ScriptedEQXEffect::prepare (int rate, int blockSize)
{
    ScriptedEffect::prepare (rate, blockSize);
    bank.setSampleRate (rate);

    auto& module = getModule();

    // The bank already has the new rate by now; only the module's own call is left out after a
    // fault.
    if (module.hasFaulted())
        return;

    auto& values = module.getHostValues();
    writeCell (values.valueB, scratchValueB);
    writeCell (values.valueC, scratchValueC);

    module.prepare ((char) instrumentMode, rate, nativeHarmonics, &values.valueA, &values.valueB, &values.valueC);
}

int ScriptedEQXEffect::getSmoothingSetting() noexcept
{
    // The module may write this value at any time, so it is limited on every read.
    return juce::jlimit (0, maxSmoothingSetting, readCell (getModule().getHostValues().valueA));
}

double ScriptedEQXEffect::smoothingCoefficient (int smoothingSetting, double rate) noexcept
{
    // Setting 0 gives 1 ms, which is 48 samples at 48000 Hz and a coefficient of exp (-1.4663 /
    // 48), about 0.970; after those 48 samples 3/13 of the way is left.
    const double milliseconds = ((double) smoothingSetting + 10.0) / 10.0;
    const double samples = milliseconds * rate / 1000.0;
    // A rate of 0 gives no samples to divide by, so the coefficient is 0.
    return samples > 0.0 ? std::exp (-smoothingExponent / samples) : 0.0;
}

void ScriptedEQXEffect::process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame)
{
    const int n = buffer.getNumSamples();

    // beginBlock comes last so that it is called only for a block with a frame, a channel and
    // samples; when it refuses, the audio stays as it came.
    if (frame == nullptr || buffer.getNumChannels() < 1 || n < 1 || ! getModule().beginBlock())
        return;

    auto* samples = buffer.getWritePointer (0);

    // The module is asked again for each piece, so its gains can change within a long block.
    for (int start = 0; start < n; start += maxPieceSamples)
        processPiece (samples + start, juce::jmin (maxPieceSamples, n - start), *frame);

    for (int c = 1; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, buffer, 0, 0, n);
}

void ScriptedEQXEffect::processPiece (float* samples, int n, const TarvexFrame& frame)
{
    // Read before the module is called, so a setting it changes during these calls counts from the
    // next piece.
    const double smoothing = smoothingCoefficient (getSmoothingSetting(), sampleRate);
    auto& module = getModule();

    callProcessFrame (frame);
    bank.clearTargets();

    // The frame call just above may have faulted, hence the check here as well as at the start of
    // the block.
    if (module.binds (NativeEntry::processEq) && ! module.hasFaulted())
    {
        // The module should fill both arrays completely; what it leaves reads as "no partial".
        partialFrequencies.fill (0.0f);
        partialGains.fill (0.0f);

        module.processEq (partialFrequencies.data(), partialGains.data());

        // A call that faulted may have left the arrays half written, so they are not used.
        if (! module.hasFaulted())
            applyModuleGains();
    }

    runFilterBank (samples, n, smoothing);
}

void ScriptedEQXEffect::applyModuleGains() noexcept
{
    // Pitches below the bank's lowest are passed over, whatever the module wrote for them.
    for (int m = EQXBandBank::lowestPitch; m < nativeEqPitches; ++m)
    {
        const float frequency = partialFrequencies[(size_t) m];
        const float gain = partialGains[(size_t) m];

        // "Greater than 20 Hz" is false for a NaN as well.
        if (! (frequency > lowestPartial) || ! std::isfinite (frequency) || ! std::isfinite (gain))
            continue;

        bank.setTarget (bank.findNearestBand (frequency), gain);
    }
}

void ScriptedEQXEffect::runFilterBank (float* samples, int n, double smoothing) noexcept
{
    bank.setSampleRate ((int) sampleRate);
    bank.process (samples, n, smoothing);
}
