// The host may prepare the player on a thread of its own while the message thread changes the
// recognition settings (polyphony, mode) and releases replaced recognisers: whichever thread
// builds the recogniser, the one left installed is the one the last settings ask for, prepared
// for the recognition rate of the last prepare. Each round starts a prepare for a new rate and,
// a random moment later, a change of the settings, both building a recogniser, and then looks at
// the one installed as it is: a build from settings or a rate the other thread has just replaced
// must not be the one that stays. Under ThreadSanitizer it also shows the hand-off of the settings and the
// recogniser between the two threads.

#include "engine/RecognitionResampler.h"
#include "engine/TarvexPlayer.h"
#include "recognition/BassRecognitionProcessor7.h"
#include "recognition/GuitarMonoRecognitionProcessor.h"
#include "recognition/GuitarRecognitionProcessor7.h"
#include "support/PlayerFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace
{
constexpr int prepareRounds = 48;
constexpr int hostRates[] = { 44100, 48000, 96000 };

/** The kind of recogniser the settings ask for. */
bool isRecogniserFor (const RecognitionProcessor* recogniser, RecognitionMode mode, int polyphony)
{
    switch (mode)
    {
        case RecognitionMode::bass:
            return dynamic_cast<const BassRecognitionProcessor7*> (recogniser) != nullptr;
        case RecognitionMode::guitar:
            return polyphony == 1 ? dynamic_cast<const GuitarMonoRecognitionProcessor*> (recogniser) != nullptr
                                  : dynamic_cast<const GuitarRecognitionProcessor7*> (recogniser) != nullptr;
        default:
            return recogniser == nullptr;
    }
}
} // namespace

TEST (TarvexPlayerPrepareRace, APrepareWhileTheControlsChangeLeavesTheLastSettingsRecogniserAtTheLastRate)
{
    fixtures::PlayerRig rig;
    auto& player = *rig.player;
    player.createRecognitionProcessor (RecognitionMode::guitar);

    // The message thread's changes, in turn: the polyphony of the guitar recognition, then the
    // mode (the bass recognition is monophonic, so the polyphony after it comes from the guitar).
    const auto change = [&player] (int round) {
        if (round % 4 == 3)
            player.createRecognitionProcessor (round % 8 == 3 ? RecognitionMode::bass : RecognitionMode::guitar);
        else
            player.setPolyphony (1 + round % 6);
    };

    // The change comes a random moment after the prepare began, from at once to after its end.
    std::mt19937 random (20261214u);
    std::uniform_int_distribution<int> delayMicroseconds (0, 3000);

    for (int round = 0; round < prepareRounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        const int rate = hostRates[(size_t) round % std::size (hostRates)];
        std::atomic<bool> go { false };

        std::thread prepareThread ([&] {
            go = true;
            player.prepareActor (rate, 512);
        });

        while (! go.load())
            std::this_thread::yield();

        const auto changeAt = std::chrono::steady_clock::now() + std::chrono::microseconds (delayMicroseconds (random));

        while (std::chrono::steady_clock::now() < changeAt)
            std::this_thread::yield();

        change (round);
        prepareThread.join();

        // What the two threads left, as they left it.
        const auto recogniser = player.getRecognitionProcessor();
        EXPECT_TRUE (isRecogniserFor (recogniser.get(), player.recognitionMode, player.polyphony))
            << "the installed recogniser is not the one mode " << (int) player.recognitionMode.load()
            << " with polyphony " << player.polyphony.load() << " asks for";
        ASSERT_NE (recogniser, nullptr);
        EXPECT_EQ (recogniser->getSampleRate(), RecognitionResampler::chooseRecognitionRate (rate))
            << "the installed recogniser was built for an earlier rate";
        EXPECT_EQ (player.getRecognitionRate(), RecognitionResampler::chooseRecognitionRate (rate));

        player.releasePending();
    }

    player.createRecognitionProcessor (RecognitionMode::bass);
    EXPECT_EQ (player.polyphony, 1) << "the bass recognition is monophonic";
    EXPECT_TRUE (isRecogniserFor (player.getRecognitionProcessor().get(), RecognitionMode::bass, 1));
}
