// libFuzzer target for the state and parameter setters of the amps and overdrive pedals: the block
// a patch or a share code stores for a "Vorn Amp", "Tube Amp", "Solid State Amp", "VD1 Overdrive"
// or "VS9 Screamer", and the parameter values that come with it. The first input byte chooses the
// effect, its sample rate and its oversampling;
// the rest is the state block, applied with setState(), and then read again as (index byte,
// 32-bit float) pairs for setParameter().
//
// Checked on every input: no memory or undefined-behaviour fault and no exception; a block of
// the wrong size changes nothing; every parameter read back is a finite value in [0, 1]; the
// state written back keeps its size (16 bytes for an amp, 8 for a pedal) and loads into a new module to the same bytes; and a block of a
// loud tone through the effect afterwards comes out finite.
//
// Build and run with the harness: scripts/fuzz.sh --target drive-effect-state [--seconds N].

#include "effects/AmpEffect.h"
#include "effects/SD1Effect.h"
#include "fuzz/FuzzRequire.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int rates[] = { 44100, 48000, 96000, 22050 };
constexpr int numAmpKinds = 3;
constexpr int numKinds = numAmpKinds + 2; // then the two pedals

juce::MemoryBlock stateOf (VSTHostProcessor& effect)
{
    juce::MemoryBlock block;
    effect.getState (block);
    return block;
}

VSTHostProcessor::Ptr makeEffect (int kind)
{
    if (kind < numAmpKinds)
        return VSTHostProcessor::Ptr (new AmpEffect ((AmpKind) kind));
    return VSTHostProcessor::Ptr (new SD1Effect ((OverdriveKind) (kind - numAmpKinds)));
}

int oversamplingParameterOf (int kind)
{
    return kind < numAmpKinds ? (int) AmpEffect::oversamplingParameter : (int) SD1Effect::oversamplingParameter;
}

void checkParameters (VSTHostProcessor& effect)
{
    for (int i = -1; i <= effect.getNumParameters() + 1; ++i)
    {
        const double value = effect.getParameter (i);
        require (std::isfinite (value) && value >= 0.0 && value <= 1.0);
    }
}

void checkProcessing (VSTHostProcessor& effect, int rate)
{
    juce::AudioBuffer<float> buffer (2, 700);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float x = 4.0f * std::sin (0.07f * (float) i);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }

    effect.processWrapper (buffer, buffer, 0, rate, nullptr);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            require (std::isfinite (buffer.getSample (c, i)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const int kind = data[0] % numKinds;
    const int rate = rates[(data[0] / numKinds) % 4];
    const bool oversampling = (data[0] & 0x80) != 0;
    const auto* block = data + 1;
    const auto blockSize = (int) (size - 1);

    auto effect = makeEffect (kind);
    effect->prepare (rate, 512);
    effect->setParameter (oversamplingParameterOf (kind), oversampling ? 1.0 : 0.0);

    const auto before = stateOf (*effect);
    effect->setState (block, blockSize);
    const auto after = stateOf (*effect);

    require (after.getSize() == before.getSize());
    if (blockSize != (int) before.getSize())
        require (after == before);
    checkParameters (*effect);

    // The same bytes as parameter values.
    for (int offset = 0; offset + 5 <= blockSize; offset += 5)
    {
        float value;
        std::memcpy (&value, block + offset + 1, sizeof (value));
        effect->setParameter ((int8_t) block[offset], (double) value);
    }
    checkParameters (*effect);

    // What it saves, a new module loads to the same bytes.
    const auto saved = stateOf (*effect);
    auto restored = makeEffect (kind);
    restored->setState (saved.getData(), (int) saved.getSize());
    require (stateOf (*restored) == saved);

    checkProcessing (*effect, rate);
    effect->releaseRetired();
    return 0;
}
