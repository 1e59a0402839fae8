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
// would have a pole). Powers are taken through the logarithm, so each evaluation costs two table
// exponentials, two logarithms, one square root and two more table exponentials for the powers;
// while the grid is well below its knee (e^(Kn (Vgk + Vgo)) under 1e-8, as at rest) its soft-plus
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

    Currents evaluate (DataType vgk, DataType vpk) const noexcept;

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
    CubicTable gridPower;         // S(a)^Eg
    CubicTable platePower;        // S(u)^Ex
    CubicTable plateVoltagePower; // (Vpk / Kp)^Ex
};
} // namespace ATK
