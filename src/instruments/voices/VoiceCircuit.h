#pragma once

// The voice filters' small circuit model: a wave digital series chain of an ideal voltage source,
// an 80-ohm resistor and a capacitor, terminated at its root by a voltage-controlled resistor
// R (v) = 125.56 e^(-0.036 v) driven by the previous sample's root voltage. The output is the
// voltage across the resistor over 15. One instance per channel.
//
// Threads: owned by one voice filter; processSample() is allocation-free (render thread).

class VoiceCircuit
{
public:
    /** One sample: input x, drive gain (the source voltage is x * gain * 30). */
    float processSample (float x, float gain) noexcept;

    void reset() noexcept { *this = VoiceCircuit(); }

private:
    double sourceIncident = 0.0; // the source's incident wave from the previous sample
    double capacitorState = 0.0;
    double rootVoltage = 0.0;
};
