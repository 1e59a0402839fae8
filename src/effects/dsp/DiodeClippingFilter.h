#pragma once

// The clipping stage of an overdrive pedal: an operational amplifier whose feedback path holds a
// resistance set by the drive knob in parallel with clipping diodes, and whose inverting input
// goes to ground through a resistor R and a capacitor C in series. The amplifier holds its
// inverting input at the input voltage x, so the input branch carries the current
// i = (g x - s) / (1 + g R) (the capacitor in trapezoidal companion form, g = 2 C rate, s its
// history), and the voltage V = y - x across the feedback network solves
//
//     F(V) = V / Rf + Id(V) - i = 0,      Rf = R1 + drive x P,
//
// with the diodes' current Id of the pedal: SD1OverdriveFilter (the "VD1 Overdrive") clips
// asymmetrically, Id = Is (e - 2/e + 1), TS9OverdriveFilter (the "VS9 Screamer") symmetrically,
// Id = Is (e - 1/e), with e = exp (V / Vt).
//
// Every sample is solved by a bounded Newton iteration: a first guess from the voltage of the
// previous solve's last exponentials (one Halley step for this sample's equation there, using the
// slope and curvature those exponentials give for free), pulled into the interval the solution
// must lie in, then at most maxIterations Newton steps, each at most maxStep volts, with V / Vt
// kept within +-maxExponent before the exponential (the table exponential, exact to about 1e-13).
// A guess so close to where those exponentials were taken that their Taylor expansion (to the
// cubic term, with a bound on the rest) already puts its Newton step inside the tolerance is the
// sample's solution without an exponential (silence and slow passages cost no iteration). The
// iteration stops when a step is below the tolerance, or as soon as a step d is below
// settledStep: the diodes' curvature is at most their slope over Vt, so the step after it would
// be below d^2 exp (d / Vt) / (2 Vt), under the tolerance, and taking it would change the output
// by less than that. A sample that does not converge within the cap repeats the previous output
// sample. An input that is not a number (or infinite) is taken as 0 V. So no input, however
// large, can make the render thread spin or poison the stage's state.
//
// setDrive() keeps the knob in [0, 1] (a value that is not a number is ignored) and changes Rf
// (re-expanding the solver's state at the new Rf) but not the state itself, so the drive may turn
// while audio runs; setup() (every rate change) restarts the solver from rest: s = 0, V = 0,
// e = 1.
//
// A stage handed a ClippingCurve built for its diodes and its present feedback resistance
// (useCurve()) looks each sample's voltage up in it instead (no iteration; within a few tenths of
// a nanovolt of the root, where Newton's method stops within 2^-26 V of it), and solves only a
// current beyond the curve's range. While the drive differs from the curve's, it solves every
// sample as above.
//
// Threads: as BaseFilter. Built and set up on the message thread; setDrive(), useCurve() and
// processImpl() allocate nothing (the effect applies the drive and the curve on the render thread
// between blocks).

#include "effects/dsp/ClippingCurve.h"
#include "effects/dsp/NewtonSolver.h"
#include "effects/dsp/TypedBaseFilter.h"

namespace ATK
{
/** The diodes of the "VD1 Overdrive": one way two in series, the other way one (asymmetric). */
struct SD1Diodes
{
    static constexpr double fixedFeedback = 33e3;     // R1 (ohms)
    static constexpr double drivePotentiometer = 1e6; // P (ohms)

    /** Id / Is and dId/dV x Vt / Is for e = exp (V / Vt), inverse = 1 / e. */
    static double current (double e, double inverse) noexcept { return e - 2.0 * inverse + 1.0; }
    static double slope (double e, double inverse) noexcept { return e + 2.0 * inverse; }
    static double curvature (double e, double inverse) noexcept { return e - 2.0 * inverse; } // x Vt^2 / Is
};

/** The diodes of the "VS9 Screamer": an antiparallel pair (odd-symmetric). */
struct TS9Diodes
{
    static constexpr double fixedFeedback = 51e3;
    static constexpr double drivePotentiometer = 500e3;

    static double current (double e, double inverse) noexcept { return e - inverse; }
    static double slope (double e, double inverse) noexcept { return e + inverse; }
    static double curvature (double e, double inverse) noexcept { return e - inverse; }
};

template <typename DataType, class Diodes>
class DiodeClippingFilter : public TypedBaseFilter<DataType>
{
public:
    static constexpr double inputResistance = 4.7e3; // R (ohms)
    static constexpr double capacitance = 47e-9;     // C (farads)
    static constexpr double saturationCurrent = 1e-12;
    static constexpr double thermalVoltage = 0.026;
    static constexpr int maxIterations = 30;
    static constexpr double maxStep = 0.1;       // volts per Newton step
    static constexpr double maxExponent = 600.0; // bound of V / Vt
    static constexpr double smallestSlope = 2.220446049250313e-16;

    /** A Newton step below this (volts) ends the solve: the next would be below 8e-9 V, inside
        the tolerance (see above). */
    static constexpr double settledStep = 2e-5;

    /** A first guess within this of where the last exponentials were taken (volts) is checked
        against the tolerance without an exponential of its own; reachGrowth is above
        exp (expansionReach / Vt). */
    static constexpr double expansionReach = 1.4e-3;
    static constexpr double reachGrowth = 1.0554;

    DiodeClippingFilter();

    /** Sets the knob (kept in [0, 1], see above) and the feedback resistance from it. */
    void setDrive (double drive) noexcept;
    double getDrive() const noexcept { return drive; }

    /** Rf = R1 + drive x P (ohms). */
    double getFeedbackResistance() const noexcept { return feedbackResistance; }

    /** The feedback resistance a stage of these diodes has at this drive (0..1). */
    static double feedbackResistanceFor (double drive) noexcept
    {
        return Diodes::fixedFeedback + drive * Diodes::drivePotentiometer;
    }

    /** Looks the voltages up in this curve while it was built for these diodes and the stage's
        present feedback resistance; null solves every sample. The caller keeps the curve alive
        until it hands the stage another one or null. Render thread, between blocks. */
    void useCurve (const ClippingCurve* newCurve) noexcept { curve = newCurve; }

    /** What the solver did since the last set-up. */
    const SolverStatistics& getStatistics() const noexcept { return statistics; }

protected:
    /** Restarts the solver from rest for the current rate. */
    void setup() override;

    void processImpl (int64_t size) override;

private:
    /** The output for input x and branch current i, starting from the last solve's state; the
        previous output when the solve does not converge. */
    [[gnu::always_inline]] double solve (double x, double i) noexcept;

    /** exp (v / Vt), the exponent kept within +-maxExponent. */
    static double exponential (double v) noexcept;

    /** Takes the network at voltage v with e = exp (v / Vt) as the point the next guesses and
        steps expand around. */
    void expandAt (double v, double e, double inverse) noexcept;

    /** Takes the last sample's voltage as the expansion point. */
    void expandAtLastSample() noexcept;

    double drive = 0;
    double feedbackResistance = Diodes::fixedFeedback;
    double conductance = 1.0 / Diodes::fixedFeedback; // 1 / Rf

    // Per-rate constants and the solver's state.
    double g = 0;           // 2 C rate
    double branchScale = 1; // 1 / (1 + g R)
    double s = 0;           // the capacitor's history
    double previousY = 0;   // the last sample's output
    double previousX = 0;   // and its input

    // The expansion point: the voltage of the last exponentials, exp (+-V / Vt) there, and the
    // network's current, slope and curvature there (the current set by drive and diodes alone,
    // without the branch current; the curvature as F'' / 2F'). Rebuilt by every exponential and
    // by setDrive().
    double exponentVoltage = 0;
    double ep = 1, em = 1;
    double networkCurrent = 0;
    double networkSlope = 1, inverseSlope = 1;
    double halfCurvatureRatio = 0;
    SolverStatistics statistics;

    const ClippingCurve* curve = nullptr;
    bool expansionStale = false; // samples from the curve moved on without the expansion point
};

/** The asymmetric clipping stage of the "VD1 Overdrive". */
template <typename DataType>
class SD1OverdriveFilter : public DiodeClippingFilter<DataType, SD1Diodes>
{
};

/** The symmetric clipping stage of the "VS9 Screamer". */
template <typename DataType>
class TS9OverdriveFilter : public DiodeClippingFilter<DataType, TS9Diodes>
{
};
} // namespace ATK
