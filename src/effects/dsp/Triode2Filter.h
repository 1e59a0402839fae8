#pragma once

// One common-cathode triode preamplifier stage, the nonlinear stage of the "Tube Amp": the input
// drives the grid through a grid resistor, the plate is fed from the supply through a plate
// resistor, the cathode sits on a resistor bypassed by a capacitor, the plate drives a load
// resistor through a coupling capacitor, and a small plate-to-grid capacitance couples plate and
// grid. The tube's currents come from the function class (EnhancedKorenTriodeFunction).
//
// Every sample solves the four node equations (capacitors in trapezoidal companion form,
// i = g v - h) for the cathode Vk, the negated coupling-capacitor voltage Vout - Vp, the plate Vp
// and the grid Vg, by Newton's method with the exact Jacobian, at most maxIterations iterations.
// A step that lands within chordStepLimit of where it started is confirmed by a chord step, which
// solves with that step's factorised Jacobian again (near the root it converges as Newton's step,
// for a third of the cost); the step after a chord step takes a fresh Jacobian.
// The solve starts where the parabola through the last three samples' solutions points (on a
// smooth signal a few microvolts from the answer, so fewer iterations than from the previous
// solution) and stops once a step is below the tolerance. A sample that does not converge (a jump
// of the input too far for one solve: a square wave at high drive) is solved again by
// continuation: the input walks from the previous sample's value to the new one in
// continuationParts equal parts, each part's solve starting from the last one's solution. Only
// when that fails too (or a step is not finite) does the sample repeat the previous sample's
// voltages. So a sample costs at most maxIterationsPerSample iterations. An input that is not a
// number is taken as 0 V.
//
// Output ports (volts): outputPort Vout (= couplingPort + platePort), cathodePort Vk, couplingPort
// Vout - Vp, platePort Vp, gridPort Vg. fullSetup() (every rate change) finds the quiescent
// operating point for an input of 0 V (capacitors open) and restarts the stage at rest there, so
// the output starts at 0 V and silence keeps every node where it is.
//
// Threads: as BaseFilter. Built (which prepares the tube function's tables) and set up on the
// message thread; processImpl() allocates nothing.

#include "effects/dsp/EnhancedKorenTriodeFunction.h"
#include "effects/dsp/NewtonSolver.h"
#include "effects/dsp/TypedBaseFilter.h"

namespace ATK
{
template <typename DataType, typename TubeFunction>
class Triode2Filter : public TypedBaseFilter<DataType>
{
public:
    static constexpr int outputPort = 0;
    static constexpr int cathodePort = 1;
    static constexpr int couplingPort = 2;
    static constexpr int platePort = 3;
    static constexpr int gridPort = 4;
    static constexpr int numOutputPorts = 5;

    /** Iteration caps of the per-sample solve and of the operating-point search. */
    static constexpr int maxIterations = 10;
    static constexpr int continuationParts = 8;
    static constexpr int maxIterationsPerSample = maxIterations * (1 + continuationParts);
    static constexpr int maxOperatingPointIterations = 20;

    /** A Newton step whose every component is below this (volts) is followed by a chord step, which
        reuses its Jacobian. */
    static constexpr double chordStepLimit = 1e-2;

    /** The operating point search moves no voltage by more than this per step (volts). */
    static constexpr double maxOperatingPointStep = 10.0;

    /** The circuit, at the values of the amp's stage. */
    struct Components
    {
        double rp = 200e3;  // plate resistor, supply to plate (ohms)
        double rg = 220e3;  // grid resistor, input to grid
        double ro = 220e3;  // load resistor, output node to ground
        double rk = 1e3;    // cathode resistor to ground
        double vBias = 300; // supply (volts)
        double co = 22e-9;  // coupling capacitor, plate to output node (farads)
        double ck = 1e-6;   // cathode bypass capacitor
        TubeFunction tube {};
        double cpg = 1.7e-12; // plate-to-grid capacitance
    };

    /** The quiescent node voltages for an input of 0 V. */
    struct OperatingPoint
    {
        double vp = 0, vg = 0, vk = 0;
        int iterations = 0; // steps the search took
    };

    /** Takes the components and prepares the tube function's tables. [message thread] */
    explicit Triode2Filter (const Components& components = {});

    /** Finds the operating point, makes it the output ports' default history, then drops the
        arrays and runs setup() (TypedBaseFilter). */
    void fullSetup() override;

    const Components& getComponents() const noexcept { return components; }
    const OperatingPoint& getOperatingPoint() const noexcept { return operatingPoint; }

    /** What the solver did since the last set-up. */
    const SolverStatistics& getStatistics() const noexcept { return statistics; }

protected:
    /** Restarts the stage at rest at the operating point for the current rate. */
    void setup() override;

    void processImpl (int64_t size) override;

private:
    /** The unknowns of a sample: the four node voltages. */
    struct Nodes
    {
        double vk = 0, coupling = 0, vp = 0, vg = 0; // coupling = Vout - Vp
    };

    OperatingPoint findOperatingPoint() const noexcept;
    Nodes predicted() const noexcept;
    bool solveSample (double x, Nodes& solution) noexcept;
    bool solveByContinuation (double x, Nodes& nodes) noexcept;

    Components components;
    OperatingPoint operatingPoint;

    // Per-rate constants and the running state.
    double gCo = 0, gCk = 0, gCpg = 0;
    double gk = 0, go = 0, gp = 0, gg = 0; // conductances of the cathode (with Ck), load, plate and grid
    double hk = 0, ho = 0, hpg = 0;
    Nodes previous, older, oldest; // the last three samples' solutions, newest first
    double previousInput = 0;
    SolverStatistics statistics;
};
} // namespace ATK
