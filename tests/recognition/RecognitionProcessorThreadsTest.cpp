// Every recogniser takes the message thread's setter calls while its process() runs on the render
// thread. The test starts a thread; the ThreadSanitizer build (tsan.*) fails it on any data race.

#include "recognition/BassRecognitionProcessor7.h"
#include "recognition/GuitarMonoRecognitionProcessor.h"
#include "recognition/GuitarRecognitionProcessor7.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr int rate = 48000;

/** One recogniser kind, built and prepared as the player builds it. */
struct Kind
{
    const char* name;
    std::function<RecognitionProcessor::Ptr()> make;
};

template <typename Recogniser, typename... Args>
RecognitionProcessor::Ptr prepared (Args&&... args)
{
    RecognitionProcessor::Ptr recogniser (new Recogniser (std::forward<Args> (args)...));
    recogniser->prepare (rate);
    return recogniser;
}

const Kind kinds[] = {
    { "bass", [] { return prepared<BassRecognitionProcessor7>(); } },
    { "guitar mono", [] { return prepared<GuitarMonoRecognitionProcessor>(); } },
    { "guitar poly", [] { return prepared<GuitarRecognitionProcessor7> (Tuning::guitar()); } },
};
} // namespace

TEST (RecognitionProcessorThreads, TheBendModeChangesWhileTheRecogniserProcesses)
{
    constexpr int block = 256;
    constexpr int minimumFrames = 100;

    // A 110 Hz tone: every frame has a note to track.
    std::vector<float> tone (block);
    for (const auto& kind : kinds)
    {
        auto recogniser = kind.make();
        TarvexFrame frame;
        std::atomic<bool> started { false }, stop { false };

        std::thread messageThread ([&] {
            for (int k = 0; ! stop.load(); ++k)
            {
                recogniser->setPitchBendMode (k % 2 == 1, 1 + k % 12);
                started = true;
            }
        });

        while (! started.load())
            std::this_thread::yield();

        int frames = 0;
        for (int64_t start = 0; frames < minimumFrames; start += block)
        {
            for (int i = 0; i < block; ++i)
                tone[(size_t) i] =
                    0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * (double) (start + i) / rate);
            frames += recogniser->process (tone.data(), block, 0, frame) ? 1 : 0;
        }

        stop = true;
        messageThread.join();

        recogniser->setPitchBendMode (1, 7);
        EXPECT_EQ (recogniser->pitchBendsOn, 1) << kind.name;
        EXPECT_EQ (recogniser->pitchBendRange, 7) << kind.name;
    }
}
