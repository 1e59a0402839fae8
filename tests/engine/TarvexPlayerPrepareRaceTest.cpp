// The host may prepare the player on a thread of its own while the message thread changes the
// recognition settings (polyphony, mode) and releases replaced recognisers: whichever thread
// builds the recogniser, the one left installed is the one the last settings ask for, prepared
// for the recognition rate of the last prepare. Run under ThreadSanitizer, it shows the hand-off
// of the settings and the recogniser between the two threads.

#include "engine/RecognitionResampler.h"
#include "engine/TarvexPlayer.h"
#include "recognition/BassRecognitionProcessor7.h"
#include "recognition/GuitarMonoRecognitionProcessor.h"
#include "recognition/GuitarRecognitionProcessor7.h"
#include "support/PlayerFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
constexpr int preparesPerRun = 12;
constexpr int changesPerRun = 24;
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

    std::atomic<bool> preparing { true };
    int lastRate = 0;

    std::thread prepareThread ([&] {
        for (int i = 0; i < preparesPerRun; ++i)
        {
            lastRate = hostRates[i % std::size (hostRates)];
            player.prepareActor (lastRate, 512);
        }

        preparing = false;
    });

    // The message thread: the controls change the polyphony, recognition is switched between the
    // modes, and the heartbeat releases what the render thread has let go.
    const RecognitionMode modes[] = { RecognitionMode::guitar, RecognitionMode::none, RecognitionMode::bass };

    for (int i = 0; i < changesPerRun || preparing; ++i)
    {
        if (i % 3 == 0)
            player.createRecognitionProcessor (modes[(size_t) (i / 3) % std::size (modes)]);
        else
            player.setPolyphony (1 + i % 6);

        player.releasePending();
    }

    prepareThread.join();

    // The last settings: guitar, so that the recogniser depends on the polyphony.
    player.createRecognitionProcessor (RecognitionMode::guitar);
    player.setPolyphony (1);
    player.releasePending();

    for (const int polyphony : { 1, 4 })
    {
        player.setPolyphony (polyphony);
        const auto recogniser = player.getRecognitionProcessor();
        EXPECT_TRUE (isRecogniserFor (recogniser.get(), player.recognitionMode, player.polyphony));
        ASSERT_NE (recogniser, nullptr);
        EXPECT_EQ (recogniser->getSampleRate(), RecognitionResampler::chooseRecognitionRate (lastRate));
        EXPECT_EQ (player.getRecognitionRate(), RecognitionResampler::chooseRecognitionRate (lastRate));
    }

    player.createRecognitionProcessor (RecognitionMode::bass);
    EXPECT_EQ (player.polyphony, 1) << "the bass recognition is monophonic";
    EXPECT_TRUE (isRecogniserFor (player.getRecognitionProcessor().get(), RecognitionMode::bass, 1));
}
