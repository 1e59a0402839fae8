// The triode stage of the "Tube Amp": its operating point as the circuit gives it, silence that
// keeps it there, an inverting gain, the tube's currents and their derivatives (computed and from
// the tables), and a solve that stays bounded and comes back to rest whatever the input (huge, not
// a number).

#include "StageRig.h"
#include "effects/dsp/Triode2Filter.h"
#include "support/ToneMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Triode = ATK::Triode2Filter<double, ATK::EnhancedKorenTriodeFunction<double>>;
using Tube = ATK::EnhancedKorenTriodeFunction<double>;
} // namespace

TEST (TriodeStage, FindsTheCircuitsOperatingPointAtItsIterationCap)
{
    StageRig<Triode> rig (48000);
    const auto& point = rig.stage.getOperatingPoint();

    // The plate walks down from the supply in steps of 10 V and stops at the cap.
    EXPECT_NEAR (point.vp, 120.75, 0.01);
    EXPECT_NEAR (point.vg, 0.0, 1e-11);
    EXPECT_NEAR (point.vk, 0.896, 0.001);
    EXPECT_EQ (point.iterations, Triode::maxOperatingPointIterations);
}

TEST (TriodeStage, SilenceKeepsEveryNodeAtTheOperatingPoint)
{
    StageRig<Triode> rig (48000);
    const auto point = rig.stage.getOperatingPoint();
    const auto ports = rig.run (std::vector<float> (4800, 0.0f));

    for (size_t i = 0; i < ports[0].size(); i += 97)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (ports[Triode::outputPort][i], 0.0, 1e-6);
        EXPECT_NEAR (ports[Triode::platePort][i], point.vp, 1e-6);
        EXPECT_NEAR (ports[Triode::gridPort][i], point.vg, 1e-6);
        EXPECT_NEAR (ports[Triode::cathodePort][i], point.vk, 1e-6);
        EXPECT_NEAR (ports[Triode::couplingPort][i], -point.vp, 1e-6);
    }
}

TEST (TriodeStage, InvertsAndAmplifiesASmallSignal)
{
    {
        StageRig<Triode> rig (48000);
        const auto ports = rig.run (std::vector<float> (8, 0.01f));
        EXPECT_LT (ports[Triode::outputPort][0], -0.1) << "a positive step first pulls the plate down";
    }

    StageRig<Triode> rig (48000);
    const auto ports = rig.run (fixtures::sine (1000.0, 0.01, 48000, 48000));
    const std::vector<float> output (ports[0].begin(), ports[0].end());
    const double gain = fixtures::amplitudeAt (output, 24000, 1000.0, 48000) / 0.01;
    EXPECT_GT (gain, 20.0);
    EXPECT_LT (gain, 105.0) << "never above the tube's amplification factor";
}

TEST (TriodeStage, TheTubeCurrentsDerivativesAreTheirSlopes)
{
    const Tube tube;
    struct Point
    {
        double vgk, vpk;
    };
    const Point points[] = { { -0.9, 120.0 }, { -3.0, 250.0 }, { 0.2, 80.0 }, { 1.5, 40.0 }, { -0.3, 5.0 } };

    for (const auto& p : points)
    {
        SCOPED_TRACE (testing::Message() << p.vgk << ", " << p.vpk);
        const auto c = tube.evaluate (p.vgk, p.vpk);
        const double h = 1e-6;
        const auto g1 = tube.evaluate (p.vgk + h, p.vpk), g0 = tube.evaluate (p.vgk - h, p.vpk);
        const auto v1 = tube.evaluate (p.vgk, p.vpk + h), v0 = tube.evaluate (p.vgk, p.vpk - h);

        const auto near = [] (double analytic, double numeric) {
            EXPECT_NEAR (analytic, numeric, 1e-5 * std::abs (numeric) + 1e-18);
        };
        near (c.ipByVgk, (g1.ip - g0.ip) / (2 * h));
        near (c.ipByVpk, (v1.ip - v0.ip) / (2 * h));
        near (c.igByVgk, (g1.ig - g0.ig) / (2 * h));
        near (c.igByVpk, (v1.ig - v0.ig) / (2 * h));
        EXPECT_GT (c.ip, 0.0);
    }
}

TEST (TriodeStage, TheTabulatedCurrentsAndSlopesMatchTheComputedOnes)
{
    const Tube computed;
    Tube tabulated;
    tabulated.prepareTables();

    // Across the grid's and the plate's working ranges, the edges of the tables and beyond them.
    for (const double vgk : { -60.0, -10.0, -2.07, -1.5, -0.9, -0.3, 0.0, 0.2, 1.5, 3.9, 6.0 })
        for (const double vpk : { 0.5, 3.99, 4.0, 5.0, 40.0, 120.0, 250.0, 515.9, 600.0 })
        {
            SCOPED_TRACE (testing::Message() << vgk << ", " << vpk);
            const auto c = computed.evaluate (vgk, vpk);
            const auto t = tabulated.evaluate (vgk, vpk);
            const auto near = [] (double table, double function) {
                EXPECT_NEAR (table, function, 1e-6 * std::abs (function) + 1e-15);
            };
            near (t.ip, c.ip);
            near (t.ipByVgk, c.ipByVgk);
            near (t.ipByVpk, c.ipByVpk);
            near (t.ig, c.ig);
            near (t.igByVgk, c.igByVgk);
            near (t.igByVpk, c.igByVpk);
        }
}

TEST (TriodeStage, NoPlateCurrentWhenThePlateIsNotAboveTheCathode)
{
    const Tube tube;
    for (const double vpk : { 0.0, -1e-9, -5.0, -300.0 })
    {
        const auto c = tube.evaluate (2.0, vpk);
        EXPECT_EQ (c.ip, 0.0) << vpk;
        EXPECT_EQ (c.ipByVgk, 0.0) << vpk;
        EXPECT_EQ (c.ipByVpk, 0.0) << vpk;
        EXPECT_TRUE (std::isfinite (c.ig)) << vpk;
    }
}

TEST (TriodeStage, HugeAndNaNInputStayBoundedAndTheStageReturnsToRest)
{
    constexpr int rate = 48000;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    std::vector<float> input;
    for (int i = 0; i < 2000; ++i)
        input.push_back ((i / 50) % 2 == 0 ? 1000.0f : -1000.0f);
    input.insert (input.end(), 2000, nan);
    input.insert (input.end(), (size_t) rate, 0.0f);

    StageRig<Triode> rig (rate);
    const auto point = rig.stage.getOperatingPoint();
    const auto ports = rig.run (input);

    for (const auto& port : ports)
        for (const double v : port)
            ASSERT_TRUE (std::isfinite (v));

    const auto& statistics = rig.stage.getStatistics();
    EXPECT_EQ (statistics.samples, (int64_t) input.size());
    EXPECT_LE (statistics.iterations, Triode::maxIterationsPerSample * statistics.samples);

    EXPECT_NEAR (ports[Triode::outputPort].back(), 0.0, 1e-3);
    EXPECT_NEAR (ports[Triode::platePort].back(), point.vp, 1e-3);
    EXPECT_NEAR (ports[Triode::cathodePort].back(), point.vk, 1e-3);
}

TEST (TriodeStage, FollowsASquareWaveTooSteepForOneSolvePerEdge)
{
    // Edges of 400 V at the grid (a loud square wave at high drive): one solve per sample cannot
    // reach the other side, and a stage that only repeated its last voltages would stick there
    // for good; the continuation gets across, so the plate swings between cut-off and conduction.
    constexpr int rate = 48000;
    std::vector<float> input;
    for (int i = 0; i < rate / 4; ++i)
        input.push_back ((i / 100) % 2 == 0 ? 200.0f : -200.0f);

    StageRig<Triode> rig (rate);
    const auto ports = rig.run (input);
    const auto& plate = ports[Triode::platePort];
    const auto [lowest, highest] = std::minmax_element (plate.begin() + rate / 8, plate.end());

    EXPECT_LT (rig.stage.getStatistics().fallbacks, (int64_t) input.size() / 100);
    EXPECT_GT (*highest - *lowest, 100.0) << "the plate swings between cut-off and conduction";
}

TEST (TriodeStage, ARateChangeRestartsTheStageAtRest)
{
    StageRig<Triode> rig (44100);
    rig.run (fixtures::sine (220.0, 2.0, 4410, 44100));

    for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &rig.source, &rig.stage, &rig.sink })
    {
        f->setInputSamplingRate (96000);
        f->setOutputSamplingRate (96000);
    }
    rig.finishBuild();
    EXPECT_EQ (rig.stage.getStatistics().samples, 0);

    const auto ports = rig.run (std::vector<float> (16, 0.0f));
    EXPECT_NEAR (ports[Triode::outputPort][0], 0.0, 1e-6);
    EXPECT_NEAR (ports[Triode::platePort][0], rig.stage.getOperatingPoint().vp, 1e-6);
}
