/*
 * Solves a transistor circuit's four node voltages for every input sample. fullSetup() finds the
 * resting voltages, publishes them as the default outputs and lets the base class run setup(),
 * which loads the capacitor states and the three-sample history from them. processImpl() then
 * extrapolates a starting guess, refines it with solveSample() or, if that fails,
 * solveByContinuation(), writes the five ports and moves the state on. Each solve reads hk, hg and
 * ho as the previous sample left them, so samples must run in order and the state may change only
 * once a sample is settled.
 */
#include "effects/dsp/TransistorClassAFilter.h"

#include "effects/dsp/TableExponential.h"

#include <algorithm>
#include <cmath>

namespace ATK
{
template <typename DataType>
TransistorClassAFilter<DataType>::TransistorClassAFilter (const Components& newComponents)
    : TypedBaseFilter<DataType> (1, numOutputPorts),
      components (newComponents)
{
    this->setInputDelay (1);
    this->setOutputDelay (1);
}

template <typename DataType>
typename TransistorClassAFilter<DataType>::Currents
TransistorClassAFilter<DataType>::currentsAt (double vb, double ve, double vc) const noexcept
{
    const auto& c = components;
    // The clamp keeps the exponentials finite: at vt = 0.026 it acts beyond 600 * 0.026 = 15.6 V
    // across a junction, where e^600 is about 4e260, while a double overflows near e^709.
    const double ebe = tableExp (std::clamp ((vb - ve) / c.vt, -maxExponent, maxExponent));
    const double ebc = tableExp (std::clamp ((vb - vc) / c.vt, -maxExponent, maxExponent));
    const double scale = c.is / c.vt;

    Currents i;
    // Only voltage differences enter, so the three derivatives of either current sum to zero, and
    // with equal voltages both exponentials are 1 and both currents 0. A change to a current needs
    // the matching change in its derivatives, or Newton's method loses its fast convergence.
    i.ic = c.is * (ebe - ebc - (ebc - 1.0) / c.br);
    i.icByVb = scale * (ebe - ebc - ebc / c.br);
    i.icByVe = -scale * ebe;
    i.icByVc = scale * (ebc + ebc / c.br);
    i.ib = c.is * ((ebe - 1.0) / c.bf + (ebc - 1.0) / c.br);
    i.ibByVb = scale * (ebe / c.bf + ebc / c.br);
    i.ibByVe = -scale * ebe / c.bf;
    i.ibByVc = -scale * ebc / c.br;
    return i;
}

template <typename DataType>
typename TransistorClassAFilter<DataType>::OperatingPoint
TransistorClassAFilter<DataType>::findOperatingPoint() const noexcept
{
    // Input 0 V, capacitors open: (Vc - VBias) / Rp + Ic = 0, Ib + Ic - Ve / Rk = 0,
    // Vb / Rg2 + (Vb - VBias) / Rg1 + Ib = 0, from every node at ground.
    const auto& c = components;
    OperatingPoint point;

    for (int iteration = 0; iteration < maxOperatingPointIterations; ++iteration)
    {
        const auto i = currentsAt (point.vb, point.ve, point.vc);

        // Unknowns in the order Vc, Ve, Vb.
        std::array<std::array<double, 3>, 3> jacobian { {
            { 1.0 / c.rp + i.icByVc, i.icByVe, i.icByVb },
            { i.ibByVc + i.icByVc, i.ibByVe + i.icByVe - 1.0 / c.rk, i.ibByVb + i.icByVb },
            { i.ibByVc, i.ibByVe, 1.0 / c.rg2 + 1.0 / c.rg1 + i.ibByVb },
        } };
        // Holds the residuals before the solve and the voltage changes after it. From ground the
        // transistor barely conducts, so the first step puts Vc near the 5 V supply and Vb near
        // the divider's 5 * 1.5 / 16.5 = 0.45 V.
        std::array<double, 3> step { (point.vc - c.vBias) / c.rp + i.ic, i.ib + i.ic - point.ve / c.rk,
                                     point.vb / c.rg2 + (point.vb - c.vBias) / c.rg1 + i.ib };

        if (! solveLinearSystem (jacobian, step))
            break;

        // One factor shrinks all three changes, which keeps the step's direction: a largest change
        // of 40 V scales them by 10 / 40.
        const double largest = std::max ({ std::abs (step[0]), std::abs (step[1]), std::abs (step[2]) });
        if (largest > maxOperatingPointStep)
            for (auto& s : step)
                s *= maxOperatingPointStep / largest;

        point.vc -= step[0];
        point.ve -= step[1];
        point.vb -= step[2];
        point.iterations = iteration + 1;

        if (stepConverged (step))
            break;
    }

    return point;
}

template <typename DataType>
void TransistorClassAFilter<DataType>::fullSetup()
{
    // Has to come before the base class call, whose setup() reads operatingPoint.
    operatingPoint = findOperatingPoint();

    this->setDefaultOutput (outputPort, DataType (0));
    this->setDefaultOutput (emitterPort, (DataType) operatingPoint.ve);
    this->setDefaultOutput (couplingPort, (DataType) -operatingPoint.vc);
    this->setDefaultOutput (collectorPort, (DataType) operatingPoint.vc);
    this->setDefaultOutput (basePort, (DataType) operatingPoint.vb);

    TypedBaseFilter<DataType>::fullSetup();
}

template <typename DataType>
void TransistorClassAFilter<DataType>::setup()
{
    const double rate = (double) this->inputSamplingRate;

    gCg = 2.0 * rate * components.cg;
    gCo = 2.0 * rate * components.co;
    gCk = 2.0 * rate * components.ck;

    const auto& point = operatingPoint;
    // With these values each capacitor's current, g v - h, is zero at rest, so the stage stays at
    // the operating point while the input is 0 V.
    hk = gCk * point.ve;
    hg = -gCg * point.vb; // the input is 0 V at rest
    ho = gCo * point.vc;
    gk = 1.0 / components.rk + gCk;
    gb = gCg + 1.0 / components.rg2 + 1.0 / components.rg1;
    previousInput = 0;
    previous = { point.ve, -point.vc, point.vc, point.vb };
    older = oldest = previous;
    statistics = {};
}

template <typename DataType>
typename TransistorClassAFilter<DataType>::Nodes TransistorClassAFilter<DataType>::predicted() const noexcept
{
    return { extrapolate (previous.ve, older.ve, oldest.ve),
             extrapolate (previous.coupling, older.coupling, oldest.coupling),
             extrapolate (previous.vc, older.vc, oldest.vc), extrapolate (previous.vb, older.vb, oldest.vb) };
}

template <typename DataType>
bool TransistorClassAFilter<DataType>::step (double x, Nodes& nodes, bool& converged) noexcept
{
    const auto& c = components;
    const double go = 1.0 / c.ro;
    const double gp = 1.0 / c.rp;

    ++statistics.iterations;

    const auto i = currentsAt (nodes.vb, nodes.ve, nodes.vc);
    const double vOut = nodes.vc + nodes.coupling;

    // Rows: emitter, output, collector, base; columns: Ve, Vout - Vc, Vc, Vb.
    std::array<double, 4> delta {
        i.ib + i.ic + hk - gk * nodes.ve,
        vOut * go + gCo * nodes.coupling + ho,
        (nodes.vc - c.vBias) * gp + i.ic + vOut * go,
        (nodes.vb - x) * gCg + hg + nodes.vb / c.rg2 + (nodes.vb - c.vBias) / c.rg1 + i.ib,
    };
    // Vout is Vc plus the coupling unknown, so go stands in both of their columns, while gCo
    // belongs to the coupling column alone.
    std::array<std::array<double, 4>, 4> jacobian { {
        { i.ibByVe + i.icByVe - gk, 0.0, i.ibByVc + i.icByVc, i.ibByVb + i.icByVb },
        { 0.0, go + gCo, go, 0.0 },
        { i.icByVe, go, gp + i.icByVc + go, i.icByVb },
        { i.ibByVe, 0.0, i.ibByVc, gb + i.ibByVb },
    } };

    if (! solveCoupledSystem (jacobian, delta))
        return false;

    nodes.ve -= delta[0];
    nodes.coupling -= delta[1];
    nodes.vc -= delta[2];
    nodes.vb -= delta[3];
    converged = stepConverged (delta);
    return true;
}

template <typename DataType>
bool TransistorClassAFilter<DataType>::solveSample (double x, Nodes& nodes) noexcept
{
    // The first step with the new input is always taken; it may already be below the tolerance.
    bool converged = false;
    if (! step (x, nodes, converged))
        return false;

    if (converged)
        return true;

    for (int iteration = 1; iteration <= maxIterations; ++iteration)
    {
        if (! step (x, nodes, converged))
            return false;

        if (converged)
            return true;
    }

    return false;
}

template <typename DataType>
bool TransistorClassAFilter<DataType>::solveByContinuation (double x, Nodes& nodes) noexcept
{
    // The input walks from the previous sample's value to x in equal parts, each part's solve
    // starting from the last one's solution.
    nodes = previous;

    for (int part = 1; part <= continuationParts; ++part)
    {
        // hk, hg and ho still belong to the previous sample here, so the parts are stages of one
        // solve and not extra time steps. From 0 to 0.8 the inputs are 0.1, 0.2 and so on up to
        // 0.8.
        const double partial = previousInput + (x - previousInput) * part / continuationParts;

        if (! solveSample (partial, nodes))
            return false;
    }

    return true;
}

template <typename DataType>
void TransistorClassAFilter<DataType>::processImpl (int64_t size)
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
            // A failed walk leaves nodes at some part way point, so they are replaced before
            // anything is written out.
            nodes = previous;
            ++statistics.fallbacks;
        }

        const double vOut = nodes.vc + nodes.coupling;
        out[outputPort][n] = (DataType) vOut;
        out[emitterPort][n] = (DataType) nodes.ve;
        out[couplingPort][n] = (DataType) nodes.coupling;
        out[collectorPort][n] = (DataType) nodes.vc;
        out[basePort][n] = (DataType) nodes.vb;

        // Trapezoidal update: with i = g v - h, the next h is g v + i = 2 g v - h. The terms need
        // this sample's final nodes, and at rest, where h = g v, they do not change.
        hk = 2.0 * gCk * nodes.ve - hk;
        hg = 2.0 * gCg * (x - nodes.vb) - hg;
        ho = -2.0 * gCo * nodes.coupling - ho;
        oldest = older;
        older = previous;
        previous = nodes;
        previousInput = x;
    }
}

template class TransistorClassAFilter<double>;
} // namespace ATK
