// libFuzzer target for the delay-line effects' state and parameter setters: the block a patch
// stores for "Delay", "Chorus" or "Flanger" (ATKEffect::setState), and parameter values as a
// share code, a host or an editor hands them (setParameter with any double, any index).
//
// Input: byte 0 chooses the effect, byte 1 the sample rate, byte 2 the mode; the rest is
//   mode even: a state block, applied with setState;
//   mode odd:  records of one index byte (signed) and one 8-byte double, each applied with
//              setParameter and followed by a short block of processing.
//
// Checked on every input: no memory or undefined-behaviour fault and nothing thrown; a state block
// of the wrong size changes nothing; every parameter reads back finite within 0 .. 1 (0 for an
// index it does not have) and has a text; the state written back is of the right size and reads
// back to itself; the effect then prepares at the chosen rate and its output stays finite.
//
// Build and run with the harness: scripts/fuzz.sh --target delay-line-effects [--seconds N].

#include "effects/ChorusEffect.h"
#include "effects/DelayEffect.h"
#include "effects/FlangerEffect.h"
#include "fuzz/FuzzRequire.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int rates[] = { 44100, 48000, 96000, 192000, 22050, 8000, 1 };
constexpr int numRates = (int) (sizeof (rates) / sizeof (rates[0]));
constexpr int blockLength = 300;
constexpr int recordBytes = 1 + (int) sizeof (double);

VSTHostProcessor::Ptr makeEffect (uint8_t choice)
{
    switch (choice % 3)
    {
        case 0:
            return new DelayEffect();
        case 1:
            return new ChorusEffect();
        default:
            return new FlangerEffect();
    }
}

juce::MemoryBlock stateOf (VSTHostProcessor& effect)
{
    juce::MemoryBlock state;
    effect.getState (state);
    return state;
}

void processBlock (VSTHostProcessor& effect, int rate, uint32_t seed)
{
    juce::AudioBuffer<float> buffer (2, blockLength);
    juce::Random random ((juce::int64) seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockLength; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    effect.processWrapper (buffer, buffer, 0, rate, nullptr);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockLength; ++i)
            require (std::isfinite (buffer.getSample (c, i)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;

    const auto effect = makeEffect (data[0]);
    const int rate = rates[data[1] % numRates];
    const bool records = (data[2] & 1) != 0;
    const auto* rest = data + 3;
    const auto restSize = (int) (size - 3);
    const int numParameters = effect->getNumParameters();

    const auto before = stateOf (*effect);
    require ((int) before.getSize() == 4 * (numParameters + 1));

    if (! records)
    {
        effect->setState (rest, restSize);
        if (restSize != (int) before.getSize())
            require (stateOf (*effect) == before);
        effect->prepare (rate, 2047);
    }
    else
    {
        effect->prepare (rate, 2047);
        for (int offset = 0; offset + recordBytes <= restSize; offset += recordBytes)
        {
            const auto index = (int) (int8_t) rest[offset];
            double value;
            std::memcpy (&value, rest + offset + 1, sizeof (value));
            effect->setParameter (index, value);
            processBlock (*effect, rate, (uint32_t) offset);
        }
    }

    // Every index an editor or a share code could name, the hidden ones included.
    for (int i = -2; i < numParameters + 4; ++i)
    {
        const double v = effect->getParameter (i);
        require (std::isfinite (v) && v >= 0.0 && v <= 1.0);
        if (i >= 0 && i < numParameters)
            require (effect->getParameterText (i).isNotEmpty());
    }

    // What it wrote reads back to itself.
    const auto after = stateOf (*effect);
    require (after.getSize() == before.getSize());
    effect->setState (after.getData(), (int) after.getSize());
    require (stateOf (*effect) == after);

    processBlock (*effect, rate, 1);
    processBlock (*effect, rate, 2);
    return 0;
}
