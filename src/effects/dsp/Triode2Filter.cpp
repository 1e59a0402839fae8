/*
 * Computes a triode stage sample by sample by solving for the cathode, output-capacitor, plate and
 * grid voltages. The resting point from findOperatingPoint() seeds the default outputs and,
 * through setup(), the capacitor terms hk, ho and hpg and the history behind predicted(). For each
 * sample processImpl() tries solveSample() from the extrapolated guess, then solveByContinuation()
 * from the last solution, and otherwise repeats that solution; afterwards it advances the
 * capacitor terms and the history. Both solvers only read this carried state, so a second attempt
 * at a sample starts from the same state as the first.
 */
#include "effects/dsp/Triode2Filter.h"

#include <algorithm>
#include <cmath>

namespace ATK
{
template <typename DataType, typename TubeFunction>
Triode2Filter<DataType, TubeFunction>::Triode2Filter (const Components& newComponents)
    : TypedBaseFilter<DataType> (1, numOutputPorts),
      components (newComponents)
{
    this->setInputDelay (1);
    this->setOutputDelay (1);
    // Both the operating-point search and the per-sample solve call evaluate(), so the tables are
    // prepared here, on the member and not on the constructor's argument.
    this->components.tube.prepareTables();
}

template <typename DataType, typename TubeFunction>
typename Triode2Filter<DataType, TubeFunction>::OperatingPoint
Triode2Filter<DataType, TubeFunction>::findOperatingPoint() const noexcept
{
    // Input 0 V, capacitors open: Vp - VBias + Rp Ip = 0, Vg + Rg Ig = 0, Vk - Rk (Ig + Ip) = 0,
    // from the plate at the supply and the grid and the cathode at ground.
    const auto& c = components;
    OperatingPoint point;
    point.vp = c.vBias;

    for (int iteration = 0; iteration < maxOperatingPointIterations; ++iteration)
    {
        // The tube sees only Vg - Vk and Vp - Vk. Raising Vk by 1 V lowers both by 1 V, which is
        // why the Vk column of the Jacobian holds the negated sum of the tube terms in the other
        // two.
        const auto i = c.tube.evaluate (point.vg - point.vk, point.vp - point.vk);
        const double ig = i.ig, igG = i.igByVgk, igP = i.igByVpk;
        const double ip = i.ip, ipG = i.ipByVgk, ipP = i.ipByVpk;

        // Unknowns in the order Vp, Vg, Vk.
        std::array<std::array<double, 3>, 3> jacobian { { { 1.0 + c.rp * ipP, c.rp * ipG, -c.rp * (ipG + ipP) },
                                                          { c.rg * igP, 1.0 + c.rg * igG, -c.rg * (igG + igP) },
                                                          { -c.rk * (igP + ipP), -c.rk * (igG + ipG),
                                                            1.0 + c.rk * (igG + igP + ipG + ipP) } } };
        // These rows are multiplied through by the resistors and are in volts; the per-sample
        // equations in solveSample() are in amperes.
        std::array<double, 3> step { point.vp - c.vBias + c.rp * ip, point.vg + c.rg * ig,
                                     point.vk - c.rk * (ig + ip) };

        // On failure the search ends at the last point reached, and iterations counts just the
        // steps applied.
        if (! solveLinearSystem (jacobian, step))
            break;

        const double largest = std::max ({ std::abs (step[0]), std::abs (step[1]), std::abs (step[2]) });
        if (largest > maxOperatingPointStep)
            for (auto& s : step)
                s *= maxOperatingPointStep / largest;

        point.vp -= step[0];
        point.vg -= step[1];
        point.vk -= step[2];
        point.iterations = iteration + 1;

        if (stepConverged (step))
            break;
    }

    return point;
}

template <typename DataType, typename TubeFunction>
void Triode2Filter<DataType, TubeFunction>::fullSetup()
{
    operatingPoint = findOperatingPoint();

    this->setDefaultOutput (outputPort, DataType (0));
    this->setDefaultOutput (cathodePort, (DataType) operatingPoint.vk);
    // At rest the load carries no current and Vout is 0, so Vout - Vp is -Vp and the coupling and
    // plate ports still add up to the output port.
    this->setDefaultOutput (couplingPort, (DataType) -operatingPoint.vp);
    this->setDefaultOutput (platePort, (DataType) operatingPoint.vp);
    this->setDefaultOutput (gridPort, (DataType) operatingPoint.vg);

    TypedBaseFilter<DataType>::fullSetup();
}

template <typename DataType, typename TubeFunction>
void Triode2Filter<DataType, TubeFunction>::setup()
{
    const double rate = (double) this->inputSamplingRate;

    gCo = 2.0 * rate * components.co;
    gCk = 2.0 * rate * components.ck;
    gCpg = 2.0 * rate * components.cpg;
    // gk already contains the cathode capacitor's conductance, while go, gp and gg are the
    // resistors alone; solveSample() adds gCo and gCpg itself.
    gk = 1.0 / components.rk + gCk;
    go = 1.0 / components.ro;
    gp = 1.0 / components.rp;
    gg = 1.0 / components.rg;

    const auto& point = operatingPoint;
    // Each term matches its capacitor's conductance times its resting voltage, so no capacitor
    // current flows at the start.
    hk = gCk * point.vk;
    ho = gCo * point.vp;
    hpg = gCpg * (point.vp - point.vg);
    previousInput = 0;
    previous = { point.vk, -point.vp, point.vp, point.vg };
    older = oldest = previous;
    statistics = {};
}

template <typename DataType, typename TubeFunction>
typename Triode2Filter<DataType, TubeFunction>::Nodes Triode2Filter<DataType, TubeFunction>::predicted() const noexcept
{
    return { extrapolate (previous.vk, older.vk, oldest.vk),
             extrapolate (previous.coupling, older.coupling, oldest.coupling),
             extrapolate (previous.vp, older.vp, oldest.vp), extrapolate (previous.vg, older.vg, oldest.vg) };
}

template <typename DataType, typename TubeFunction>
bool Triode2Filter<DataType, TubeFunction>::solveSample (double x, Nodes& solution) noexcept
{
    const auto& c = components;

    // The iterates live in a local copy, which no store can alias with the stage's constants: these
    // then stay in registers through the iterations.
    Nodes nodes = solution;
    // Every exit goes through here, so the caller gets the last iterate back on failure too and
    // has to replace it.
    const auto finish = [&] (bool converged) {
        solution = nodes;
        return converged;
    };

    // The node equations' left-hand sides at the nodes for the given tube currents. Rows: cathode,
    // output, plate, grid.
    const auto residual = [&] (const typename TubeFunction::Currents& i) {
        const double vOut = nodes.vp + nodes.coupling;
        // The current through the plate-to-grid capacitor, positive from plate to grid. It is
        // added in the plate row and subtracted in the grid row, so what leaves one node enters
        // the other.
        const double plateToGrid = gCpg * (nodes.vp - nodes.vg) - hpg;
        return std::array<double, 4> { i.ig + i.ip + hk - gk * nodes.vk, vOut * go + gCo * nodes.coupling + ho,
                                       (nodes.vp - c.vBias) * gp + i.ip + vOut * go + plateToGrid,
                                       (nodes.vg - x) * gg + i.ig - plateToGrid };
    };

    // A step that lands this close to the root is confirmed by a chord step: the next step reuses
    // the factorised Jacobian of this one, which near the root converges as Newton's does (and
    // needs the tube's currents without their derivatives).
    CoupledFactors factors;
    bool chord = false;

    for (int iteration = 1; iteration <= maxIterations; ++iteration)
    {
        ++statistics.iterations;

        const double vgk = nodes.vg - nodes.vk, vpk = nodes.vp - nodes.vk;
        std::array<double, 4> step;
        bool solved = false;

        if (chord)
        {
            const auto i = c.tube.evaluate (vgk, vpk);
            // The braces fill the currents by position, ig first and ip fourth; the zeros stand in
            // the derivatives' places, which residual() does not read.
            step = residual ({ i.ig, 0.0, 0.0, i.ip, 0.0, 0.0 });
            solved = factors.solve (step);
            // One chord step per factorisation: if it does not converge, the next iteration builds
            // a fresh Jacobian at the new nodes.
            chord = false;
        }
        else
        {
            const auto i = c.tube.evaluate (vgk, vpk);
            const double igG = i.igByVgk, igP = i.igByVpk, ipG = i.ipByVgk, ipP = i.ipByVpk;
            step = residual (i);

            // Columns: Vk, Vout - Vp, Vp, Vg.
            const std::array<std::array<double, 4>, 4> jacobian { {
                { -(igG + igP + ipG + ipP) - gk, 0.0, igP + ipP, igG + ipG },
                { 0.0, go + gCo, go, 0.0 },
                { -(ipG + ipP), go, gp + ipP + go + gCpg, ipG - gCpg },
                { -(igG + igP), 0.0, igP - gCpg, gg + igG + gCpg },
            } };

            if (factors.factor (jacobian) == Factoring::done)
            {
                solved = factors.solve (step);
                chord = solved && stepBelow (step, chordStepLimit);
            }
            else
            {
                // factor() was given the Jacobian alone, so step still holds the residual for this
                // solve. chord stays false, as there are no factors to reuse.
                solved = solveCoupledSystem (jacobian, step);
            }
        }

        if (! solved)
            return finish (false);

        nodes.vk -= step[0];
        nodes.coupling -= step[1];
        nodes.vp -= step[2];
        nodes.vg -= step[3];

        if (stepConverged (step))
            return finish (true);
    }

    return finish (false);
}

template <typename DataType, typename TubeFunction>
bool Triode2Filter<DataType, TubeFunction>::solveByContinuation (double x, Nodes& nodes) noexcept
{
    // The input walks from the previous sample's value to x in equal parts, each part's solve
    // starting from the last one's solution.
    nodes = previous;

    for (int part = 1; part <= continuationParts; ++part)
    {
        // With four parts, a walk from 0.2 to 1.0 would solve at 0.4, 0.6, 0.8 and 1.0.
        const double partial = previousInput + (x - previousInput) * part / continuationParts;

        if (! solveSample (partial, nodes))
            return false;
    }

    return true;
}

template <typename DataType, typename TubeFunction>
void Triode2Filter<DataType, TubeFunction>::processImpl (int64_t size)
{
    const DataType* input = this->convertedInputs[0];
    DataType* const* out = this->outputs.data();

    for (int64_t n = 0; n < size; ++n)
    {
        const double x = std::isfinite ((double) input[n]) ? (double) input[n] : 0.0;

        Nodes nodes = predicted();
        ++statistics.samples;

        if (! solveSample (x, nodes) && ! solveByContinuation (x, nodes))
        {
            nodes = previous;
            ++statistics.fallbacks;
        }

        const double vOut = nodes.vp + nodes.coupling;
        out[outputPort][n] = (DataType) vOut;
        out[cathodePort][n] = (DataType) nodes.vk;
        out[couplingPort][n] = (DataType) nodes.coupling;
        out[platePort][n] = (DataType) nodes.vp;
        out[gridPort][n] = (DataType) nodes.vg;

        // Each term becomes twice conductance times voltage minus its old value, the trapezoidal
        // rule's step to the next sample; hpg follows Vp - Vg. This has to wait for the final
        // nodes, since every attempt at the sample uses the old terms.
        hk = 2.0 * gCk * nodes.vk - hk;
        ho = -2.0 * gCo * nodes.coupling - ho;
        hpg = 2.0 * gCpg * (nodes.vp - nodes.vg) - hpg;
        // Shifted from the oldest end, as the reverse order would copy the newest solution into
        // all three.
        oldest = older;
        older = previous;
        previous = nodes;
        previousInput = x;
    }
}

template class Triode2Filter<double, EnhancedKorenTriodeFunction<double>>;
} // namespace ATK
