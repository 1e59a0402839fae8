// The pedals' diode clipping stages: each sample's output solves the circuit's equation (checked
// against a bisection of it), silence gives exactly 0, the drive knob's feedback resistances, the
// SD1 stage's asymmetry and the TS9 stage's odd symmetry, a rate change that restarts the solver,
// and a bounded solve that stays finite and comes back to rest whatever the input (huge, infinite,
// not a number). A stage handed the curve of its diodes and drive gives the solved output without
// iterating, ignores any other curve, and solves the samples beyond the curve's range.

#include "StageRig.h"
#include "effects/dsp/DiodeClippingFilter.h"
#include "support/ToneMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using SD1 = ATK::SD1OverdriveFilter<double>;
using TS9 = ATK::TS9OverdriveFilter<double>;
using Base = ATK::DiodeClippingFilter<double, ATK::SD1Diodes>;

/** The stage's circuit solved independently: each sample's feedback voltage by bisection of
    V / Rf + Id (V) - i = 0 (increasing in V), the capacitor in trapezoidal companion form. */
template <class Diodes>
std::vector<double> referenceOutput (const std::vector<float>& input, int rate, double drive)
{
    // These constants come from the SD1 stage's base but serve the TS9 reference too; only the
    // feedback resistances and the diode law come from Diodes.
    const double r = Base::inputResistance;
    const double g = 2.0 * Base::capacitance * rate;
    const double rf = Diodes::fixedFeedback + drive * Diodes::drivePotentiometer;
    const double is = Base::saturationCurrent, vt = Base::thermalVoltage;
    // The capacitor's history: g times its voltage plus its current, both at the previous sample.
    // Zero is the discharged circuit at rest.
    double s = 0.0;
    std::vector<double> output;

    for (const float sample : input)
    {
        const double x = sample;
        // The branch current has a closed form: i = g (x - r i) - s, where x - r i is the
        // capacitor's voltage, solved for i. The diodes play no part in it, so only V needs a
        // search.
        const double i = (g * x - s) / (1.0 + g * r);
        const auto f = [&] (double v) {
            const double e = std::exp (v / vt);
            return v / rf + is * Diodes::current (e, 1.0 / e) - i;
        };

        // The root has to lie within 5 V of zero. 200 halvings shrink the 10 V bracket far below
        // the spacing of doubles, so the bisection adds no error that matters beside the
        // tolerances.
        double low = -5.0, high = 5.0;
        for (int k = 0; k < 200; ++k)
        {
            const double middle = 0.5 * (low + high);
            (f (middle) < 0.0 ? low : high) = middle;
        }

        // The feedback voltage rides on the input, so the output is their sum; tests get V back by
        // subtracting the input.
        output.push_back (x + 0.5 * (low + high));
        // With vc = x - r i and g vc = i + s, this equals g vc + i, the history the next sample
        // needs. It must use the old s and this sample's i.
        s = 2.0 * g * (x - r * i) - s;
    }

    return output;
}

template <typename Stage>
std::vector<double> outputOf (StageRig<Stage>& rig, const std::vector<float>& input, int block = 256)
{
    return rig.run (input, block)[0];
}

/** Plays input through a stage at this drive (looking its voltages up in the curve of its diodes
    and drive when withCurve), checks every output sample against the bisected equation within
    tolerance, and returns what the stage's solver did. */
template <typename Stage, class Diodes>
ATK::SolverStatistics expectEachSampleSolvesTheEquation (const std::vector<float>& input, int rate, double drive,
                                                         bool withCurve, double tolerance)
{
    // Declared before the rig so that it outlives the stage, which is given only a raw pointer.
    // Without a curve that pointer is null.
    const auto curve = withCurve ? ATK::ClippingCurve::build<Diodes> (Stage::feedbackResistanceFor (drive)) : nullptr;
    StageRig<Stage> rig (rate, [&] (Stage& s) {
        s.setDrive (drive);
        s.useCurve (curve.get());
    });
    const auto output = outputOf (rig, input);
    const auto expected = referenceOutput<Diodes> (input, rate, drive);

    for (size_t n = 0; n < input.size(); ++n)
    {
        if (std::abs (output[n] - expected[n]) > tolerance)
        {
            // ASSERT macros need a function returning void, and this one returns the statistics,
            // so it records the failure and leaves the loop. Stopping at the first bad sample
            // avoids thousands of messages, as an error can carry on through the capacitor's
            // state.
            ADD_FAILURE() << "sample " << n << ": " << output[n] << " instead of " << expected[n];
            break;
        }
    }

    return rig.stage.getStatistics();
}
} // namespace

TEST (DiodeClipper, EachSampleSolvesTheCircuitsEquation)
{
    constexpr int rate = 88200;
    const auto input = fixtures::sine (220.0, 0.8, 8820, rate);

    for (const double drive : { 0.0, 0.125, 1.0 })
    {
        SCOPED_TRACE (drive);
        const auto sd1 = expectEachSampleSolvesTheEquation<SD1, ATK::SD1Diodes> (input, rate, drive, false, 1e-6);
        const auto ts9 = expectEachSampleSolvesTheEquation<TS9, ATK::TS9Diodes> (input, rate, drive, false, 1e-6);

        EXPECT_EQ (sd1.fallbacks, 0);
        EXPECT_EQ (ts9.fallbacks, 0);
        // This limits the average, not each sample: the 8820 samples may take fewer than 35280
        // iterations between them.
        EXPECT_LT (sd1.meanIterations(), 4.0);
        EXPECT_LT (ts9.meanIterations(), 4.0);
    }
}

TEST (DiodeClipper, SilenceFromRestGivesExactlyZero)
{
    StageRig<SD1> sd1 (88200, [] (SD1& s) { s.setDrive (0.7); });
    StageRig<TS9> ts9 (88200, [] (TS9& s) { s.setDrive (0.7); });
    const std::vector<float> silence (1000, 0.0f);

    for (const double y : outputOf (sd1, silence))
        ASSERT_EQ (y, 0.0);
    for (const double y : outputOf (ts9, silence))
        ASSERT_EQ (y, 0.0);
    EXPECT_EQ (sd1.stage.getStatistics().samples, 1000);
    EXPECT_EQ (sd1.stage.getStatistics().iterations, 0) << "the first guess is the solution: no exponential";
    EXPECT_EQ (ts9.stage.getStatistics().iterations, 0);
}

TEST (DiodeClipper, TheDriveKnobSetsTheFeedbackResistance)
{
    struct Case
    {
        double drive;
        double sd1Ohms, ts9Ohms;
    };
    // The resistance is linear in the knob: a fixed part plus drive times the potentiometer. For
    // the SD1, 0.125 gives 33k + 0.125 * 1M = 158k; for the TS9, 51k + 0.125 * 500k = 113.5k.
    const Case cases[] = {
        { 0.0, 33e3, 51e3 },     { 1.0, 1.033e6, 551e3 }, { 0.125, 33e3 + 125e3, 51e3 + 62.5e3 },
        { 1.5, 1.033e6, 551e3 }, // kept in range
        { -0.2, 33e3, 51e3 },    // kept in range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drive);
        SD1 sd1;
        TS9 ts9;
        // noexcept does not evaluate its operand, so these two lines check at compile time only
        // and the calls below do the actual setting.
        static_assert (noexcept (sd1.setDrive (c.drive)));
        static_assert (noexcept (ts9.setDrive (c.drive)));
        sd1.setDrive (c.drive);
        ts9.setDrive (c.drive);
        EXPECT_DOUBLE_EQ (sd1.getFeedbackResistance(), c.sd1Ohms);
        EXPECT_DOUBLE_EQ (ts9.getFeedbackResistance(), c.ts9Ohms);
    }

    SD1 stage;
    stage.setDrive (0.4);
    stage.setDrive (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (stage.getDrive(), 0.4) << "not a number leaves the knob";
}

TEST (DiodeClipper, TheTS9StageIsOddSymmetric)
{
    const auto input = fixtures::sine (330.0, 0.6, 4000, 88200);
    std::vector<float> negated (input.size());
    std::transform (input.begin(), input.end(), negated.begin(), [] (float x) { return -x; });

    // Each polarity gets its own rig, because a stage keeps its capacitor's state from one run to
    // the next and a second run would not start from rest.
    StageRig<TS9> positive (88200, [] (TS9& s) { s.setDrive (0.5); });
    StageRig<TS9> negative (88200, [] (TS9& s) { s.setDrive (0.5); });
    const auto a = outputOf (positive, input);
    const auto b = outputOf (negative, negated);

    for (size_t n = 0; n < a.size(); ++n)
        ASSERT_NEAR (a[n], -b[n], 1e-12) << n;
}

TEST (DiodeClipper, TheSD1StagesNegativeFeedbackVoltageStaysSmallerByAboutVtLn2)
{
    // Drive at its top: nearly all of the branch current flows through the diodes.
    const auto input = fixtures::sine (1000.0, 1.0, 44100, 88200);
    StageRig<SD1> sd1 (88200, [] (SD1& s) { s.setDrive (1.0); });
    StageRig<TS9> ts9 (88200, [] (TS9& s) { s.setDrive (1.0); });
    const auto sd1Output = outputOf (sd1, input);
    const auto ts9Output = outputOf (ts9, input);

    // Returns the largest feedback voltage of each sign, the negative one as a magnitude. Only the
    // second half of the signal counts, so the start from rest does not distort the peaks.
    const auto peaks = [&input] (const std::vector<double>& output) {
        double positive = 0.0, negative = 0.0;
        for (size_t n = input.size() / 2; n < input.size(); ++n)
        {
            const double v = output[n] - (double) input[n];
            positive = std::max (positive, v);
            negative = std::max (negative, -v);
        }
        return std::make_pair (positive, negative);
    };

    const auto [sd1Positive, sd1Negative] = peaks (sd1Output);
    const auto [ts9Positive, ts9Negative] = peaks (ts9Output);
    EXPECT_GT (sd1Positive, 0.3) << "the diodes conduct";
    // In an exponential diode law, twice the current at the same voltage means Vt ln 2 less
    // voltage for the same current. For a Vt of 25 mV that is about 17 mV, so a tolerance of 3 mV
    // still tells the SD1's asymmetry from none.
    EXPECT_NEAR (sd1Positive - sd1Negative, Base::thermalVoltage * std::log (2.0), 0.003);
    EXPECT_NEAR (ts9Positive, ts9Negative, 1e-4);
}

TEST (DiodeClipper, ARateChangeRestartsTheSolverFromRest)
{
    StageRig<SD1> rig (88200, [] (SD1& s) { s.setDrive (0.3); });
    // Leaves charge in the capacitor, so that the silence played later would not come out as zeros
    // if the state survived the rate change.
    outputOf (rig, fixtures::sine (500.0, 0.9, 3000, 88200));

    // The source, stage and sink all move to the new rate before the graph is finished again, so
    // the rates of connected filters agree.
    rig.stage.setInputSamplingRate (96000);
    rig.stage.setOutputSamplingRate (96000);
    rig.source.setInputSamplingRate (96000);
    rig.source.setOutputSamplingRate (96000);
    rig.sink.setInputSamplingRate (96000);
    rig.sink.setOutputSamplingRate (96000);
    rig.finishBuild();

    EXPECT_EQ (rig.stage.getStatistics().samples, 0);
    EXPECT_EQ (rig.stage.getDrive(), 0.3) << "the knob stays";
    for (const double y : outputOf (rig, std::vector<float> (100, 0.0f)))
        ASSERT_EQ (y, 0.0);
}

TEST (DiodeClipper, HugeInfiniteAndNaNInputStayBoundedAndTheStageReturnsToRest)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    std::vector<float> input;
    // 50 samples of each sign make a square wave of 20 V, far beyond the diodes' voltage, that
    // jumps by 40 V at each edge.
    for (int i = 0; i < 4000; ++i)
        input.push_back ((i / 50) % 2 == 0 ? 20.0f : -20.0f);
    // Each wild value is held for 300 samples, so the solver also has to carry on from the state
    // the value itself left behind.
    for (const float wild : { 1e6f, -1e30f, 3e38f, infinity, -infinity, nan })
        input.insert (input.end(), 300, wild);
    // One second of silence at 88.2 kHz gives the capacitor time to discharge before the last 1000
    // samples are checked for rest.
    input.insert (input.end(), 88200, 0.0f);

    // The lambda returns void, as the ASSERT macros require; a fatal failure leaves only this
    // check, and the other stage is still tested.
    const auto check = [&input] (const std::vector<double>& output, const ATK::SolverStatistics& statistics) {
        for (size_t n = 0; n < output.size(); ++n)
            ASSERT_TRUE (std::isfinite (output[n])) << n;
        EXPECT_LE (statistics.iterations, statistics.samples * 30) << "every solve is bounded";
        EXPECT_EQ (statistics.samples, (int64_t) input.size());
        for (size_t n = output.size() - 1000; n < output.size(); ++n)
            ASSERT_LT (std::abs (output[n]), 1e-6) << n;
    };

    // The two stages take opposite ends of the knob, so both the largest and the smallest feedback
    // resistance meet the wild input.
    StageRig<SD1> sd1 (88200, [] (SD1& s) { s.setDrive (1.0); });
    StageRig<TS9> ts9 (88200, [] (TS9& s) { s.setDrive (0.0); });
    check (outputOf (sd1, input), sd1.stage.getStatistics());
    check (outputOf (ts9, input), ts9.stage.getStatistics());
}

TEST (DiodeClipper, ACurveOfItsDiodesAndDriveGivesTheSolvedOutputWithoutIterating)
{
    constexpr int rate = 88200;
    auto input = fixtures::sine (220.0, 0.8, 8820, rate);
    // Inserted in the middle of the sine, so the stage has to go from the curve to the solver and
    // back again, with the capacitor's state carried across both changes.
    input.insert (input.begin() + 4000, 40, 2e6f); // currents beyond the curve, solved

    for (const double drive : { 0.0, 0.125, 1.0 })
    {
        SCOPED_TRACE (drive);
        const auto sd1 = expectEachSampleSolvesTheEquation<SD1, ATK::SD1Diodes> (input, rate, drive, true, 2e-8);
        const auto ts9 = expectEachSampleSolvesTheEquation<TS9, ATK::TS9Diodes> (input, rate, drive, true, 2e-8);

        // Only the burst's samples were solved (the first of them from the curve's last voltage).
        EXPECT_GT (sd1.iterations, 0);
        // 40 burst samples at no more than 30 iterations each make 1200. A single iteration on
        // each of the 8820 sine samples would already exceed that, so the limit shows that the
        // curve was used.
        EXPECT_LE (sd1.iterations, 40 * 30);
        EXPECT_LE (ts9.iterations, 40 * 30);
        EXPECT_EQ (sd1.fallbacks, 0);
    }
}

TEST (DiodeClipper, ACurveOfOtherDiodesOrAnotherDriveIsIgnored)
{
    constexpr int rate = 88200;
    const auto input = fixtures::sine (150.0, 0.9, 4410, rate);
    // The first curve has the right diodes but 533k instead of the 233k the SD1 has at 0.2. The
    // second is built for the same knob position but for the TS9's diodes, and so for 151k.
    const auto otherDrive = ATK::ClippingCurve::build<ATK::SD1Diodes> (SD1::feedbackResistanceFor (0.5));
    const auto otherDiodes = ATK::ClippingCurve::build<ATK::TS9Diodes> (TS9::feedbackResistanceFor (0.2));

    StageRig<SD1> plain (rate, [] (SD1& s) { s.setDrive (0.2); });
    const auto expected = outputOf (plain, input);

    for (const auto* curve : { otherDrive.get(), otherDiodes.get() })
    {
        StageRig<SD1> rig (rate, [curve] (SD1& s) {
            s.setDrive (0.2);
            s.useCurve (curve);
        });
        // Compared exactly, not within a tolerance: a curve that does not match must leave the
        // computation itself unchanged. Equal iteration counts show that it did not supply even a
        // starting guess.
        EXPECT_EQ (outputOf (rig, input), expected) << "every sample solved, as without a curve";
        EXPECT_EQ (rig.stage.getStatistics().iterations, plain.stage.getStatistics().iterations);
    }
}
