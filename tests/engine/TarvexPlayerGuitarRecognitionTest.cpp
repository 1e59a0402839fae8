// The player's factory in guitar mode: the monophonic recogniser when the player's polyphony is 1,
// the polyphonic one on the player's tuning otherwise, both at the prepared rate with the
// player's bend mode; a new rate or polyphony rebuilds them, and their frames are one hop long
// whatever the host block. The factory picks by mode, whichever edition is built.

#include "engine/TarvexPlayer.h"
#include "recognition/GuitarMonoRecognitionProcessor.h"
#include "recognition/GuitarRecognitionProcessor7.h"
#include "support/PlayerFixtures.h"
#include "support/RecognitionRig.h"

#include <gtest/gtest.h>

#include <vector>

using fixtures::PlayerRig;

namespace
{
// Gives null for a recogniser of another type, which is how the tests tell the kinds apart. The
// pointer does not keep the recogniser alive: the caller has to hold the Ptr for as long as it
// uses the result.
GuitarMonoRecognitionProcessor* asMono (const RecognitionProcessor::Ptr& recogniser)
{
    return dynamic_cast<GuitarMonoRecognitionProcessor*> (recogniser.get());
}

GuitarRecognitionProcessor7* asPoly (const RecognitionProcessor::Ptr& recogniser)
{
    return dynamic_cast<GuitarRecognitionProcessor7*> (recogniser.get());
}
} // namespace

TEST (TarvexPlayerGuitarRecognition, PolyphonyOneBuildsTheMonophonicRecogniser)
{
    PlayerRig rig (96000);
    // One string is moved away from the stock tuning, so that a factory that put the stock one
    // back would be noticed.
    Tuning dropD = Tuning::guitar();
    dropD.pitches[0] = 38;
    rig.player->setTuning (dropD);
    // Set before the recogniser is created, as the factory reads the polyphony, the tuning and the
    // bend mode at that moment.
    rig.player->polyphony = 1;
    rig.player->setPitchBendMode (true, 12);

    rig.player->createRecognitionProcessor (RecognitionMode::guitar);

    EXPECT_EQ (rig.player->recognitionMode, RecognitionMode::guitar);
    EXPECT_EQ (rig.player->getTuning(), dropD) << "guitar mode leaves the tuning alone";
    EXPECT_EQ (rig.player->polyphony, 1);

    // This copy of the Ptr keeps the recogniser alive for the raw pointer taken from it.
    const auto recogniser = rig.player->getRecognitionProcessor();
    auto* mono = asMono (recogniser);
    ASSERT_NE (mono, nullptr);
    EXPECT_EQ (mono->getSampleRate(), 96000);
    ASSERT_NE (mono->getSpectrumProcessor(), nullptr) << "prepared for the rate";
    // 512 samples at 96 kHz last 5.33 ms, as long as the 256 at 48 kHz that the frame test below
    // expects.
    EXPECT_EQ (mono->getSpectrumProcessor()->hopSize, 512);
    EXPECT_FLOAT_EQ (mono->getInputGain(), 0.33f);
    EXPECT_FLOAT_EQ (mono->getNoiseGate(), 0.15f);
    EXPECT_TRUE (mono->pitchBendsOn) << "the player's bend mode";
    EXPECT_EQ (mono->pitchBendRange, 12);
}

TEST (TarvexPlayerGuitarRecognition, OtherPolyphoniesBuildThePolyphonicRecogniserOnThePlayersTuning)
{
    // Values below, at and above neither matter to the choice: all three differ from 1, and that
    // alone selects the polyphonic recogniser.
    for (const int polyphony : { 5, 6, 2 })
    {
        PlayerRig rig (44100);
        Tuning dropD = Tuning::guitar();
        dropD.pitches[0] = 38;
        rig.player->setTuning (dropD);
        rig.player->polyphony = polyphony;
        rig.player->setPitchBendMode (true, 2);

        rig.player->createRecognitionProcessor (RecognitionMode::guitar);

        const auto recogniser = rig.player->getRecognitionProcessor();
        auto* poly = asPoly (recogniser);
        ASSERT_NE (poly, nullptr) << polyphony;
        EXPECT_EQ (poly->getSampleRate(), 44100);
        EXPECT_EQ (poly->getTuning(), dropD);
        // The filter keeps the tuning in settings of its own, so it is checked apart from the
        // recogniser's.
        EXPECT_EQ (poly->getFilter().getSettings().tuning, dropD);
        EXPECT_EQ (poly->getPolyphony(), 6) << "up to six pitches, whatever the setting stores";
        ASSERT_NE (poly->getSpectrumProcessor(), nullptr);
        EXPECT_EQ (poly->getSpectrumProcessor()->stft->getWindowLength(), 2048);
        EXPECT_FLOAT_EQ (poly->getNoiseGate(), 0.15f);
        EXPECT_TRUE (poly->pitchBendsOn);
        EXPECT_EQ (poly->pitchBendRange, 2);
        // The recogniser's six is not written back: the player keeps the number that was set, here
        // 5, 6 or 2.
        EXPECT_EQ (rig.player->polyphony, polyphony);
    }
}

TEST (TarvexPlayerGuitarRecognition, ANewRateOrPolyphonyRebuildsTheGuitarRecogniser)
{
    PlayerRig rig (44100);
    rig.player->polyphony = 6;
    rig.player->createRecognitionProcessor (RecognitionMode::guitar);
    // Holding the first recogniser has a second use: while it lives, a new one cannot be given the
    // same address, so the comparison of pointers below is reliable.
    const auto first = rig.player->getRecognitionProcessor();
    ASSERT_NE (asPoly (first), nullptr);

    // The block length changes and the rate does not, which shows that the rate alone decides
    // about a rebuild in prepareActor.
    rig.player->prepareActor (44100, 1024);
    EXPECT_EQ (rig.player->getRecognitionProcessor(), first) << "same rate: kept";

    rig.player->prepareActor (48000, 256);
    const auto second = rig.player->getRecognitionProcessor();
    ASSERT_NE (asPoly (second), nullptr) << "the stored mode again";
    EXPECT_NE (second, first);
    EXPECT_EQ (asPoly (second)->getBaseRate(), 48000);

    rig.player->polyphony = 1;
    // Setting the polyphony does not replace the recogniser by itself here; the test asks for a
    // new one in the player's stored mode.
    rig.player->createRecognitionProcessor (rig.player->recognitionMode);
    const auto third = rig.player->getRecognitionProcessor();
    ASSERT_NE (asMono (third), nullptr);
    EXPECT_EQ (asMono (third)->getSampleRate(), 48000);

    // The bass mode sets polyphony 1, so guitar mode after it is monophonic until it changes.
    rig.player->createRecognitionProcessor (RecognitionMode::bass);
    // Guitar mode takes the tuning as it finds it, so the guitar's own is set before the switch
    // from bass.
    rig.player->setTuning (Tuning::guitar());
    rig.player->createRecognitionProcessor (RecognitionMode::guitar);
    EXPECT_NE (asMono (rig.player->getRecognitionProcessor()), nullptr);
}

TEST (TarvexPlayerGuitarRecognition, GuitarFramesAreOneHopLongAtEveryHostBlockSize)
{
    for (const int polyphony : { 1, 6 })
    {
        for (const int block : { 64, 256, 1000, 2000 })
        {
            // The rig starts without a recogniser, so that the polyphony can be set before the
            // factory reads it.
            fixtures::RecognitionRig rig (48000, block, RecognitionMode::none);
            rig.player->polyphony = polyphony;
            rig.player->createRecognitionProcessor (RecognitionMode::guitar);
            // Four blocks are enough for a frame even at the shortest length: 4 x 64 = 256
            // samples, which is one hop at 48 kHz.
            rig.run (std::vector<float> ((size_t) block * 4, 0.0f));

            TarvexFrame frame;
            ASSERT_TRUE (rig.player->copyRecognitionFrame (frame));
            // The duration is in milliseconds: 256 / 48 = 5.33. A frame as long as the host block
            // would last 1.33 ms at 64 samples and 41.67 ms at 2000.
            EXPECT_NEAR (frame.frameDuration, 256.0f / 48.0f, 0.01f)
                << "polyphony " << polyphony << ", block " << block;
        }
    }
}
