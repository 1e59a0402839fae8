// The player's message-thread shaping operations: the velocity and tone curves of the velocity
// display, the pitch-bend mode, the legato stage, and the track hooks.

#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "support/PlayerFixtures.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Shaping : public ::testing::Test
{
    TarvexPlayer::Ptr player { new TarvexPlayer() };

    void setVelocity (float tone, float gain, float curve)
    {
        auto& stage = player->getVelocityProcessor();
        stage.tone = tone;
        stage.gain = gain;
        stage.curve = curve;
    }
};

struct GripNote
{
    int string;
    int fret;
};
} // namespace

//==============================================================================
TEST_F (Shaping, ComputeVelocityFollowsTheToneGainAndCurve)
{
    // The default tuning's lowest open string is 40; a note 36 semitones above is pitch 76.
    const struct
    {
        float tone, gain, curve;
        int pitch;
        float level;
        double expected;
    } cases[] = {
        { 0.5f, 0.5f, 0.0f, 40, 100.0f, 50.0 },
        { 0.5f, 1.0f, 0.0f, 58, 64.0f, 64.0 },
        { 1.0f, 1.0f, 0.0f, 40, 100.0f, 0.0 },                     // tone 1: the lowest string is muted
        { 1.0f, 1.0f, 0.0f, 58, 100.0f, 50.0 },                    // halfway up
        { 1.0f, 1.0f, 0.0f, 90, 100.0f, 100.0 },                   // 36 or more above: full
        { 0.0f, 1.0f, 0.0f, 76, 100.0f, 0.0 },                     // tone 0: the top is muted
        { 0.0f, 1.0f, 0.0f, 30, 100.0f, 100.0 },                   // below the lowest string: clamped to 1
        { 0.5f, 1.0f, 2.0f, 50, 25.0f, 100.0 * std::sqrt (0.25) }, // curve 2: square root
        { 0.5f, 1.0f, -2.0f, 50, 25.0f, 100.0 * 0.25 * 0.25 },     // curve -2: square
        { 0.5f, 1.0f, 1.0f, 50, 25.0f, 100.0 * std::pow (0.25, 1.0 / 1.5) },
    };

    for (const auto& c : cases)
    {
        setVelocity (c.tone, c.gain, c.curve);
        EXPECT_NEAR (player->computeVelocity (c.pitch, c.level), c.expected, 1.0e-4)
            << "tone " << c.tone << ", gain " << c.gain << ", curve " << c.curve << ", pitch " << c.pitch;
    }
}

TEST_F (Shaping, TheToneFactorTiltsFromTheLowestOpenStringUnclamped)
{
    const struct
    {
        float tone;
        int pitch;
        float expected;
    } cases[] = {
        { 0.5f, 30, 1.0f },  { 0.5f, 76, 1.0f }, { 1.0f, 40, 0.0f }, { 1.0f, 58, 0.5f },  { 1.0f, 76, 1.0f },
        { 1.0f, 100, 1.0f }, { 0.0f, 40, 1.0f }, { 0.0f, 76, 0.0f }, { 1.0f, 22, -0.5f }, // below the lowest string the factor is not clamped
    };

    for (const auto& c : cases)
    {
        setVelocity (c.tone, 0.5f, 0.0f);
        EXPECT_FLOAT_EQ (player->getVelocityToneFactor (c.pitch), c.expected)
            << "tone " << c.tone << ", pitch " << c.pitch;
    }
}

TEST_F (Shaping, TheToneFactorMeasuresFromTheTuning)
{
    Tuning tuning { 4, { 28, 33, 38, 43, 47, 52, 57 }, 0, 0 };
    player->setTuning (tuning);
    setVelocity (1.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ (player->getVelocityToneFactor (28), 0.0f);

    tuning.stringCount = 0; // no strings: measured from 255
    player->setTuning (tuning);
    EXPECT_FLOAT_EQ (player->getVelocityToneFactor (255), 0.0f);
    EXPECT_FLOAT_EQ (player->getVelocityToneFactor (273), 0.5f);
}

//==============================================================================
TEST_F (Shaping, LegatoTimesInstallOrRemoveTheStage)
{
    const struct
    {
        int control;
        int installedMs;
    } cases[] = { { 1000, 30000 }, { 999, 999 }, { 1, 1 } };

    for (const auto& c : cases)
    {
        player->setLegato (c.control);
        auto stage = player->getLegatoProcessor();
        ASSERT_NE (stage, nullptr) << c.control;
        EXPECT_EQ (stage->legatoMs, c.installedMs) << c.control;
        EXPECT_EQ (stage->getEditorKind(), EditorKind::sustain);
    }

    auto previous = player->getLegatoProcessor();
    player->setLegato (999);
    EXPECT_NE (player->getLegatoProcessor(), previous) << "every call builds a new stage";

    player->setLegato (0);
    EXPECT_EQ (player->getLegatoProcessor(), nullptr);
}

TEST_F (Shaping, TheLegatoFlagTravelsWithTheFrame)
{
    fixtures::PlayerRig rig;
    TarvexFrame display;

    rig.block();
    rig.player->copyDisplayFrame (display);
    EXPECT_FALSE (display.legato);

    rig.player->setLegato (200);
    rig.block();
    rig.player->copyDisplayFrame (display);
    EXPECT_TRUE (display.legato);
}

//==============================================================================
TEST_F (Shaping, ThePitchBendModeReachesTheFrameTheRecogniserAndTheInstrument)
{
    fixtures::PlayerRig rig;
    auto recogniser = rig.installRecogniser ({});
    auto* instrument = new fixtures::ConstantModule (0.0f);
    rig.player->getRackSlot (slotIndex (RackSlot::instrument)).setInstance (instrument, 12);
    instrument->pitchBendRangeFlag = true;

    rig.player->setPitchBendMode (false, 7);
    EXPECT_FALSE (recogniser->pitchBendsOn);
    EXPECT_EQ (recogniser->pitchBendRange, 7);
    EXPECT_EQ (instrument->pitchBendRange, 7) << "the instrument's range follows even while bends are off";
    EXPECT_FALSE (instrument->pitchBendRangeFlag);

    TarvexFrame display;
    rig.block();
    rig.player->copyDisplayFrame (display);
    EXPECT_EQ (display.pitchBendRange, 0) << "bends off: the frame carries no range";

    rig.player->setPitchBendMode (true, 5);
    rig.block();
    rig.player->copyDisplayFrame (display);
    EXPECT_EQ (display.pitchBendRange, 5);

    auto next = rig.installRecogniser ({});
    EXPECT_TRUE (next->pitchBendsOn) << "a new recogniser gets the current mode";
    EXPECT_EQ (next->pitchBendRange, 5);
}

TEST_F (Shaping, ABentSingleNoteSendsItsBend)
{
    fixtures::PlayerRig rig;
    rig.player->setPitchBendMode (true, 2);
    rig.installRecogniser ({
        std::vector<TrackedNote> { fixtures::note (1, 45, 1) },
        std::vector<TrackedNote> { fixtures::note (1, 45, 2, 100.0f, 46.0f) },
    });

    rig.block();
    const auto bytes = rig.block();
    ASSERT_EQ (bytes.size(), 1u);
    EXPECT_EQ (bytes[0], (std::vector<int> { 0xe0, 0x00, 0x60 })) << "a semitone up of a 2-semitone range";
}

//==============================================================================
TEST_F (Shaping, AGripBecomesAPitchMask)
{
    const Tuning bass { 4, { 28, 33, 38, 43, 47, 52, 57 }, 2, 0 };

    player->gripToPitchMask (bass, std::vector<GripNote> { { 0, 0 }, { 1, 2 }, { 9, 1 } });
    ASSERT_EQ (player->getGripMask().size(), 1u);
    EXPECT_EQ (player->getGripMask()[0], (uint64_t { 1 } << 2) | (uint64_t { 1 } << 9))
        << "pitches 30 and 37; a string the tuning lacks is skipped";

    player->gripToPitchMask (bass, std::vector<GripNote> { { 3, 48 } }); // pitch 93 wraps to bit 1
    EXPECT_EQ (player->getGripMask()[0], uint64_t { 1 } << 1);

    player->gripToPitchMask (bass, std::vector<GripNote> {});
    EXPECT_TRUE (player->getGripMask().empty());
}

TEST_F (Shaping, TheTrackPositionResetsToNoPosition)
{
    player->trackPosition = 12.5f;
    player->trackPositionReset();
    EXPECT_EQ (player->trackPosition.load(), std::numeric_limits<float>::lowest());
}
