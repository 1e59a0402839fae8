#pragma once

// One common-emitter bipolar transistor stage biased in class A, the nonlinear stage of the
// "Solid State Amp": the input reaches the base through a coupling capacitor, a divider from the
// supply biases the base, the collector is fed from the supply through a collector resistor and
// drives a load resistor through an output coupling capacitor, and the emitter sits on a
// resistor bypassed by a capacitor. The transistor follows the Ebers-Moll equations.
//
// Every sample solves the four node equations (capacitors in trapezoidal companion form,
// i = g v - h) for the emitter Ve, the negated output-capacitor voltage Vout - Vc, the collector
// Vc and the base Vb by Newton's method with the exact Jacobian: one step from where the parabola
// through the last three samples' solutions points (on a smooth signal a few microvolts from the
// answer) with the new input is always taken, then at most maxIterations iterations; the solve
// stops as soon as a step, the first included, is below the tolerance. The junction exponentials
// are the table exponential (TableExponential.h), equal to the library's to 1e-13.
// A sample that does not converge is solved again by continuation: the input walks from the
// previous sample's value to the new one in continuationParts equal parts, each part's solve
// starting from the last one's solution. Only when that fails too (or a step is not finite) does
// the sample repeat the previous sample's voltages; a sample costs at most maxIterationsPerSample
// iterations. The junction exponentials' arguments are kept within +-maxExponent, and an input that
// is not a number is taken as 0 V.
//
// Output ports (volts): outputPort Vout (= couplingPort + collectorPort), emitterPort Ve,
// couplingPort Vout - Vc, collectorPort Vc, basePort Vb. fullSetup() (every rate change) finds
// the quiescent operating point for an input of 0 V (capacitors open) and restarts the stage at
// rest there.
//
// Threads: as BaseFilter. Built and set up on the message thread; processImpl() allocates
// nothing.

#include "effects/dsp/NewtonSolver.h"
#include "effects/dsp/TypedBaseFilter.h"

namespace ATK
{
template <typename DataType>
class TransistorClassAFilter : public TypedBaseFilter<DataType>
{
public:
    static constexpr int outputPort = 0;
    static constexpr int emitterPort = 1;
    static constexpr int couplingPort = 2;
    static constexpr int collectorPort = 3;
    static constexpr int basePort = 4;
    static constexpr int numOutputPorts = 5;

    /** Iteration caps of the per-sample solve (after its first step) and of the operating-point
        search. */
    static constexpr int maxIterations = 10;
    static constexpr int continuationParts = 8;
    static constexpr int maxIterationsPerSample = (maxIterations + 1) * (1 + continuationParts);
    static constexpr int maxOperatingPointIterations = 10;

    /** The operating point search moves no voltage by more than this per step (volts). */
    static constexpr double maxOperatingPointStep = 10.0;

    /** Junction voltages over the thermal voltage are kept within +- this. */
    static constexpr double maxExponent = 600.0;

    /** The circuit, at the values of the amp's stage. */
    struct Components
    {
        double rp = 1e3;    // collector resistor, supply to collector (ohms)
        double rg1 = 15e3;  // upper bias resistor, supply to base
        double rg2 = 1.5e3; // lower bias resistor, base to ground
        double ro = 22e3;   // load resistor, output node to ground
        double rk = 100;    // emitter resistor to ground
        double vBias = 5;   // supply (volts)
        double cg = 3.3e-6; // input coupling capacitor, input to base (farads)
        double co = 1e-6;   // output coupling capacitor, collector to output node
        double ck = 160e-6; // emitter bypass capacitor
        double is = 1e-12;  // saturation current (amperes)
        double vt = 0.026;  // thermal voltage (volts)
        double br = 1;      // reverse current gain
        double bf = 100;    // forward current gain
    };

    /** The quiescent node voltages for an input of 0 V. */
    struct OperatingPoint
    {
        double vc = 0, ve = 0, vb = 0;
        int iterations = 0; // steps the search took
    };

    explicit TransistorClassAFilter (const Components& components = {});

    /** Finds the operating point, makes it the output ports' default history, then drops the
        arrays and runs setup() (TypedBaseFilter). */
    void fullSetup() override;

    const Components& getComponents() const noexcept { return components; }
    const OperatingPoint& getOperatingPoint() const noexcept { return operatingPoint; }

    /** What the solver did since the last set-up; the first step of a sample counts as an
        iteration. */
    const SolverStatistics& getStatistics() const noexcept { return statistics; }

protected:
    /** Restarts the stage at rest at the operating point for the current rate. */
    void setup() override;

    void processImpl (int64_t size) override;

private:
    struct Nodes
    {
        double ve = 0, coupling = 0, vc = 0, vb = 0; // coupling = Vout - Vc
    };

    /** The Ebers-Moll currents and their partial derivatives. */
    struct Currents
    {
        double ic, icByVb, icByVe, icByVc;
        double ib, ibByVb, ibByVe, ibByVc;
    };

    Currents currentsAt (double vb, double ve, double vc) const noexcept;
    OperatingPoint findOperatingPoint() const noexcept;
    Nodes predicted() const noexcept;

    /** One Newton step from nodes for input x, applied to them; `converged` tells whether every
        component was below the tolerance. False (nodes unchanged) when the step is not finite. */
    bool step (double x, Nodes& nodes, bool& converged) noexcept;
    bool solveSample (double x, Nodes& nodes) noexcept;
    bool solveByContinuation (double x, Nodes& nodes) noexcept;

    Components components;
    OperatingPoint operatingPoint;

    // Per-rate constants and the running state.
    double gCg = 0, gCo = 0, gCk = 0;
    double hk = 0, hg = 0, ho = 0;
    double gk = 0, gb = 0;         // the emitter's and the base's own conductances to ground and supply
    Nodes previous, older, oldest; // the last three samples' solutions, newest first
    double previousInput = 0;
    SolverStatistics statistics;
};
} // namespace ATK
