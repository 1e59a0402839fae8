/*
 * Runs one sample through the circuit by passing waves from the leaves to the root and back. The
 * source's incident wave, the capacitor's wave and the root voltage carry over between calls, so
 * samples must arrive in order.
 */
#include "instruments/voices/VoiceCircuit.h"

#include <cmath>

namespace
{
constexpr double sourceResistance = 1.0;
constexpr double resistor = 80.0;
constexpr double capacitorResistance = 3.968253968253968e-10;
constexpr double series1Resistance = 80.00000000039682; // resistor + capacitor
constexpr double series2Resistance = 81.00000000039682; // source + series 1
constexpr double sourceDrive = 30.0;
constexpr double outputScale = 15.0;

double rootResistance (double voltage) noexcept
{
    return 125.56 * std::exp (-0.036 * voltage);
}
} // namespace

float VoiceCircuit::processSample (float x, float gain) noexcept
{
    const double e = (double) x * (double) gain * sourceDrive;

    // Waves reflected by the leaves.
    const double bSource = 2.0 * e - sourceIncident;
    const double bResistor = 0.0;
    const double bCapacitor = capacitorState;

    // Up through the series adaptors.
    const double b1 = -(bResistor + bCapacitor);
    // The port's resistance is the sum of those below it, so this wave doesn't depend on a2 and
    // one pass up and down is enough.
    const double b2 = -(bSource + b1);

    // The root reflects.
    const double r = rootResistance (rootVoltage);
    // At a root voltage of 0, r is 125.56 and the factor is 44.56 / 206.56, about 0.216.
    const double a2 = ((r - series2Resistance) / (r + series2Resistance)) * b2;

    // Down through the adaptors.
    const double s = bSource + b1 + a2;
    sourceIncident = bSource - (sourceResistance / series2Resistance) * s;
    const double a1 = b1 - (series1Resistance / series2Resistance) * s;

    const double t = bResistor + bCapacitor + a1;
    const double aResistor = bResistor - (resistor / series1Resistance) * t;
    // Becomes the wave the capacitor reflects in the next sample.
    capacitorState = bCapacitor - (capacitorResistance / series1Resistance) * t;

    rootVoltage = (a2 + b2) / 2.0;

    if (! std::isfinite (rootVoltage) || ! std::isfinite (capacitorState) || ! std::isfinite (sourceIncident))
        reset(); // a non-finite input must not poison the voice for good

    return (float) ((aResistor + bResistor) / 2.0 / outputScale);
}
