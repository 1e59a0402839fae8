// The class-A transistor stage of the "Solid State Amp": its operating point as the circuit gives
// it, silence that keeps it there, an inverting gain, and a solve that stays bounded and comes
// back to rest whatever the input (huge, not a number).

#include "StageRig.h"
#include "effects/dsp/TransistorClassAFilter.h"
#include "support/ToneMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Transistor = ATK::TransistorClassAFilter<double>;
} // namespace

TEST (TransistorStage, FindsTheCircuitsOperatingPointWithinFiveIterations)
{
    // The operating point can be read before any sample runs: the rig's constructor connects the
    // chain, sets the rate and ends with finishBuild().
    StageRig<Transistor> rig (48000);
    const auto& point = rig.stage.getOperatingPoint();

    EXPECT_NEAR (point.vc, 4.966, 0.001);
    EXPECT_NEAR (point.ve, 0.0034, 0.0001);
    EXPECT_NEAR (point.vb, 0.4541, 0.0001);
    // The quotient is 0.4545 V, so the expected 0.4541 V lies only about 0.4 mV under it.
    EXPECT_LT (point.vb, 5.0 * 1.5 / 16.5) << "below the divider's open-circuit voltage";
    EXPECT_LE (point.iterations, 5);
}

TEST (TransistorStage, SilenceKeepsEveryNodeAtTheOperatingPoint)
{
    StageRig<Transistor> rig (48000);
    const auto point = rig.stage.getOperatingPoint();
    const auto ports = rig.run (std::vector<float> (4800, 0.0f));

    // The stride of 97 checks 50 of the 4800 samples. It shares no factor with the rig's block
    // length of 256, so the checks fall at changing places within the blocks.
    for (size_t i = 0; i < ports[0].size(); i += 97)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (ports[Transistor::outputPort][i], 0.0, 1e-9);
        EXPECT_NEAR (ports[Transistor::collectorPort][i], point.vc, 1e-9);
        EXPECT_NEAR (ports[Transistor::emitterPort][i], point.ve, 1e-9);
        EXPECT_NEAR (ports[Transistor::basePort][i], point.vb, 1e-9);
    }
}

TEST (TransistorStage, InvertsAndAmplifiesASmallSignal)
{
    {
        // A rig of its own, so that sample 0 is the stage's first answer from rest. The sine below
        // needs a fresh one too, and its amplitude alone would not show the sign of the gain.
        StageRig<Transistor> rig (48000);
        const auto ports = rig.run (std::vector<float> (8, 0.001f));
        EXPECT_LT (ports[Transistor::outputPort][0], 0.0) << "a positive step first pulls the collector down";
        EXPECT_GT (ports[Transistor::basePort][0], rig.stage.getOperatingPoint().vb);
    }

    StageRig<Transistor> rig (48000);
    const auto ports = rig.run (fixtures::sine (1000.0, 0.001, 48000, 48000));
    const std::vector<float> output (ports[0].begin(), ports[0].end());
    EXPECT_GT (fixtures::amplitudeAt (output, 24000, 1000.0, 48000) / 0.001, 1.0);
}

TEST (TransistorStage, HugeAndNaNInputStayBoundedAndTheStageReturnsToRest)
{
    constexpr int rate = 48000;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    std::vector<float> input;
    // Each level lasts 50 samples, so the 2000 samples hold 20 full periods of a 480 Hz square
    // wave.
    for (int i = 0; i < 2000; ++i)
        input.push_back ((i / 50) % 2 == 0 ? 100.0f : -100.0f);
    input.insert (input.end(), 2000, nan);
    input.insert (input.end(), (size_t) (2 * rate), 0.0f);

    StageRig<Transistor> rig (rate);
    const auto point = rig.stage.getOperatingPoint();
    const auto ports = rig.run (input);

    // ASSERT stops at the first bad value, where EXPECT could report one failure for each of the
    // 100000 samples of a port.
    for (const auto& port : ports)
        for (const double v : port)
            ASSERT_TRUE (std::isfinite (v));

    // The sample count covers the NaN stretch as well: 2000 + 2000 + 96000 = 100000. The iteration
    // limit is checked on the total, not sample by sample.
    const auto& statistics = rig.stage.getStatistics();
    EXPECT_EQ (statistics.samples, (int64_t) input.size());
    EXPECT_LE (statistics.iterations, Transistor::maxIterationsPerSample * statistics.samples);

    EXPECT_NEAR (ports[Transistor::outputPort].back(), 0.0, 1e-3);
    EXPECT_NEAR (ports[Transistor::collectorPort].back(), point.vc, 1e-3);
    EXPECT_NEAR (ports[Transistor::basePort].back(), point.vb, 1e-3);
}
