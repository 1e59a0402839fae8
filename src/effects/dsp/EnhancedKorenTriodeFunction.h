#pragma once

// The plate and grid currents of a triode (an enhanced Koren model) and their partial
// derivatives, for the Newton solve of Triode2Filter. With Vgk the grid-cathode and Vpk the
// plate-cathode voltage:
//
//     grid current   Ig = L^Eg (1/Gg + 1 / (1 + Kig Vpk)),  L = ln (1 + exp (Kn (Vgk + Vgo)))
//     plate current  Ip = (2 / Kg1) E1^Ex  for Vpk > 0, else 0,
//                    E1 = (Vpk / Kp) ln (1 + exp (Kp (1/mu + (Vgk + Vct) / sqrt (Kvb + Kvb2 Vpk + Vpk^2))))
//
// Both exponentials are the table exponential (TableExponential.h). The soft-plus ln (1 + e^a) is
// taken as a itself once a is so large that the two agree to the last bit, so that no argument
// overflows it; and the grid term 1 / (1 + Kig Vpk) reads a negative Vpk as 0 (the plate never
// sits below the cathode in the circuit, but a Newton iterate may pass there, where the term
// would have a pole). Powers are taken through the logarithm, so computing the currents costs
// two table exponentials, two logarithms, one square root and two more table exponentials for the
// powers; while the grid is well below its knee (e^(Kn (Vgk + Vgo)) under 1e-8, as at rest) its soft-plus
// and that one's logarithm follow from the exponential alone, exact to the last bit, and the
// grid current costs no logarithm.
//
// The currents factor into functions of one variable each: Ig is S(a)^Eg with a = Kn (Vgk + Vgo)
// times a rational function of Vpk, and Ip is (2 / Kg1) (Vpk / Kp)^Ex S(u)^Ex with u the soft-plus
// argument above (S the soft-plus). prepareTables() stores the three powers S(a)^Eg, S(u)^Ex and
// (Vpk / Kp)^Ex with their slopes as cubic tables (CubicTable.h) over the ranges the amp's stage
// works in, a few parts in 10^9 from the functions; evaluate() then reads them instead of taking
// logarithms and exponentials, and falls back to the functions outside those ranges (and when no
// tables were prepared).
//
// Threads: a value type; evaluate() keeps nothing between calls. prepareTables() allocates and
// runs on the message thread, before the function is used on the render thread.

#include "effects/dsp/CubicTable.h"

#include <algorithm>
#include <cmath>

namespace ATK
{
template <typename DataType>
class EnhancedKorenTriodeFunction
{
public:
    /** The currents and their partial derivatives at one operating point. */
    struct Currents
    {
        DataType ig = 0, igByVgk = 0, igByVpk = 0;
        DataType ip = 0, ipByVgk = 0, ipByVpk = 0;
    };

    [[gnu::always_inline]] Currents evaluate (DataType vgk, DataType vpk) const noexcept
    {
        Currents c;

        // Grid current: S(a)^Eg times the conductance.
        const auto grid = gridPowerAt ((double) kn * ((double) vgk + (double) vgo));

        if (grid.value > 0.0)
        {
            const double plateTerm = 1.0 + (double) kig * std::max ((double) vpk, 0.0);
            const double conductance = 1.0 / (double) gg + 1.0 / plateTerm;

            c.ig = (DataType) (grid.value * conductance);
            c.igByVgk = (DataType) ((double) kn * grid.slope * conductance);
            c.igByVpk = vpk > 0 ? (DataType) (-grid.value * (double) kig / (plateTerm * plateTerm)) : DataType (0);
        }

        // Plate current: (2 / Kg1) (Vpk / Kp)^Ex S(u)^Ex.
        if (! (vpk > 0))
            return c;

        const double v = (double) vpk;
        const double vg = (double) vgk + (double) vct;
        const double root = std::sqrt ((double) kvb + (double) kvb2 * v + v * v);
        const auto plate = platePowerAt ((double) kp * (1.0 / (double) mu + vg / root));

        if (! (plate.value > 0.0))
            return c;

        const auto voltage = plateVoltagePowerAt (v);
        const double scale = 2.0 / (double) kg1;
        const double argumentByVpk = -(double) kp * vg * ((double) kvb2 + 2.0 * v) / (2.0 * root * root * root);

        c.ip = (DataType) (scale * voltage.value * plate.value);
        c.ipByVgk = (DataType) (scale * voltage.value * plate.slope * (double) kp / root);
        c.ipByVpk = (DataType) (scale * (voltage.slope * plate.value + voltage.value * plate.slope * argumentByVpk));
        return c;
    }

    /** Stores the powers evaluate() needs as tables, for the parameters as they are now.
        [message thread] */
    void prepareTables();

    // The parameters, at the values of the amp's triode.

    /** Grid current parameters. */
    DataType kn = (DataType) 17.32;
    DataType kig = (DataType) 21238.8;
    DataType gg = (DataType) 163757;
    DataType vgo = (DataType) -0.2227;
    DataType eg = (DataType) 1.444;

    /** Plate current parameters. */
    DataType mu = (DataType) 105;
    DataType kp = (DataType) 578.2;
    DataType vct = (DataType) 0.378;
    DataType kvb = (DataType) 50;
    DataType kvb2 = (DataType) 18.8;
    DataType kg1 = (DataType) 1335;
    DataType ex = (DataType) 1.277;

private:
    // The three powers from their tables where these cover the argument, else computed.
    [[gnu::always_inline]] CubicTable::Sample gridPowerAt (double a) const noexcept
    {
        CubicTable::Sample sample;
        return gridPower.lookUp (a, sample) ? sample : computeGridPower (a);
    }
    [[gnu::always_inline]] CubicTable::Sample platePowerAt (double u) const noexcept
    {
        CubicTable::Sample sample;
        return platePower.lookUp (u, sample) ? sample : computePlatePower (u);
    }
    [[gnu::always_inline]] CubicTable::Sample plateVoltagePowerAt (double v) const noexcept
    {
        CubicTable::Sample sample;
        return plateVoltagePower.lookUp (v, sample) ? sample : computePlateVoltagePower (v);
    }

    CubicTable::Sample computeGridPower (double a) const noexcept;
    CubicTable::Sample computePlatePower (double u) const noexcept;
    CubicTable::Sample computePlateVoltagePower (double v) const noexcept;

    CubicTable gridPower;         // S(a)^Eg
    CubicTable platePower;        // S(u)^Ex
    CubicTable plateVoltagePower; // (Vpk / Kp)^Ex
};
} // namespace ATK
