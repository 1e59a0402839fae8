/*
 * Moves machine parameters between live settings and flat float blocks, and rounds normalised
 * values to integer steps. appendState and applyState both walk the parameters by index, so
 * reordering a machine's parameters changes what an existing block means.
 */
#include "midimachines/MachineParameters.h"

#include <cmath>
#include <cstring>

namespace MachineParameters
{
bool readNormalised (double& value) noexcept
{
    // NaN fails both of jlimit's comparisons and would pass the clamp unchanged, so it is refused
    // first.
    if (std::isnan (value))
        return false;

    value = juce::jlimit (0.0, 1.0, value);
    return true;
}

int scaledSetting (double x, int scale) noexcept
{
    // With scale 100, 0.256 gives floor(26.1) = 26.
    return (int) std::floor ((double) scale * x + 0.5);
}

void appendState (Parameterized& machine, juce::MemoryBlock& state)
{
    const int numParameters = machine.getNumParameters();

    for (int i = 0; i < numParameters; ++i)
    {
        const auto value = (float) machine.getParameter (i);
        state.append (&value, sizeof (value));
    }
}

float stateValue (const void* data, int index) noexcept
{
    float value = 0.0f;
    // Copying bytes avoids assuming that the block is aligned for float.
    std::memcpy (&value, static_cast<const char*> (data) + (size_t) index * sizeof (float), sizeof (float));
    return value;
}

bool applyState (Parameterized& machine, const void* data, int sizeInBytes)
{
    const int numParameters = machine.getNumParameters();

    if (data == nullptr || numParameters <= 0 || sizeInBytes != numParameters * (int) sizeof (float))
        return false;

    for (int i = 0; i < numParameters; ++i)
        machine.setParameter (i, (double) stateValue (data, i));

    return true;
}

juce::String signedText (int value)
{
    return value > 0 ? "+" + juce::String (value) : juce::String (value);
}
} // namespace MachineParameters
