// The oscilloscope: its two histories, the trigger that jumps by whole periods of the first note,
// a trigger that always settles (pitches that are not numbers, absurd pitches and rates), the
// display read, and a display reading while blocks are processed.

#include "midimachines/OscilloscopeProcessor.h"
#include "support/MachineRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using fixtures::note;

namespace
{
constexpr int historyLength = OscilloscopeProcessor::historyLength;

/** A buffer whose sample i of channel c is first + i + 10000 c. */
juce::AudioBuffer<float> ramp (int channels, int samples, float first)
{
    // The offset keeps the channels apart as long as the ramp itself stays below 10000, which
    // holds for the lengths used here.
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, first + (float) i + 10000.0f * (float) c);
    return buffer;
}
} // namespace

TEST (OscilloscopeProcessor, KeepsTheNewestSamplesOfEachChannel)
{
    OscilloscopeProcessor scope;
    EXPECT_EQ (scope.getName(), "Oscilloscope");
    EXPECT_EQ (scope.getEditorKind(), EditorKind::oscilloscope);
    EXPECT_EQ (scope.getSampleRate(), 44100);
    // Both histories have to begin on a 16-byte boundary, even for an object on the stack as here.
    EXPECT_EQ (reinterpret_cast<uintptr_t> (scope.getHistory (0)) % 16, 0u);
    EXPECT_EQ (reinterpret_cast<uintptr_t> (scope.getHistory (1)) % 16, 0u);

    TarvexFrame frame;
    auto block = ramp (2, 100, 1.0f);
    scope.process (block, &frame);
    block = ramp (2, 50, 1000.0f);
    scope.process (block, &frame);

    // The newest sample is at the end. After 100 + 50 samples the first one sits 150 from the end,
    // with untouched zero before it. The first block's last value, 100, is 51 from the end, and
    // the second block ends with 1000 + 49 = 1049. Channel 1 holds the same plus 10000.
    EXPECT_EQ (scope.getHistory (0)[historyLength - 151], 0.0f);
    EXPECT_EQ (scope.getHistory (0)[historyLength - 150], 1.0f);
    EXPECT_EQ (scope.getHistory (0)[historyLength - 51], 100.0f);
    EXPECT_EQ (scope.getHistory (0)[historyLength - 1], 1049.0f);
    EXPECT_EQ (scope.getHistory (1)[historyLength - 1], 11049.0f);

    auto large = ramp (2, historyLength, 5.0f);
    scope.process (large, &frame);
    EXPECT_EQ (scope.getHistory (0)[historyLength - 1], 1049.0f) << "blocks of 4096 samples or more are left out";

    // One channel fills only the first history; the display reads the second.
    OscilloscopeProcessor mono;
    auto monoBlock = ramp (1, 600, 1.0f);
    mono.process (monoBlock, &frame);
    EXPECT_EQ (mono.getHistory (0)[historyLength - 1], 600.0f);
    // Filled with -1 so that the zeros expected below must have been copied from the second
    // history, which a mono block leaves empty.
    std::vector<float> shown (512, -1.0f);
    EXPECT_TRUE (mono.readSamples (shown.data(), 512));
    EXPECT_EQ (shown, std::vector<float> (512, 0.0f));
}

TEST (OscilloscopeProcessor, TheTriggerJumpsByWholePeriodsOfTheFirstNote)
{
    OscilloscopeProcessor scope;
    scope.prepare (44100, 512);
    TarvexFrame frame;
    // Two notes are given, and only the first may set the period: pitch 57 is 220 Hz, whereas 40
    // would give a much longer one.
    frame.notes = { note (1, 57, 5), note (1, 40, 5) };

    const double period = 44100.0 / 220.0;
    double expected = 0.0;
    for (int i = 0; i < 20; ++i)
    {
        auto block = ramp (2, 64, 0.0f);
        scope.process (block, &frame);

        // A model of the trigger: each block shifts the history by 64 samples, so the position
        // moves back with it, and whole periods are added once it rounds to below 0. From 0 the
        // first block gives -64, then -64 + 200.45 = 136.45. The next two give 72.45 and 8.45, and
        // the fourth gives -55.55, which becomes 144.91.
        expected -= 64;
        while (std::floor (expected + 0.5) < 0)
            expected += period;
        EXPECT_NEAR (scope.getTriggerPosition(), expected, 1e-6) << "block " << i;
    }

    // The position must stay exactly as it was, not even moving back by the block's 64 samples.
    const double position = scope.getTriggerPosition();
    frame.notes.clear();
    auto block = ramp (2, 64, 0.0f);
    scope.process (block, &frame);
    EXPECT_EQ (scope.getTriggerPosition(), position) << "without notes the position stays";

    EXPECT_NEAR (OscilloscopeProcessor::periodFor (57.0f, 44100), 200.4545, 1e-3);
    EXPECT_NEAR (OscilloscopeProcessor::periodFor (57.0f, 96000), 96000.0 / 220.0, 1e-6) << "prepare's rate counts";
}

TEST (OscilloscopeProcessor, TheTriggerAlwaysSettles)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        float pitch;
        int rate, blockSamples;
    } cases[] = {
        { "a pitch that is not a number", std::nanf (""), 44100, 512 },
        { "an infinite pitch", inf, 44100, 512 },
        { "a pitch of minus infinity", -inf, 44100, 512 },
        { "a pitch far above MIDI", 1.0e30f, 44100, 16384 },
        { "a pitch far below MIDI", -1.0e30f, 44100, 512 },
        { "a rate of 0", 57.0f, 0, 512 },
        { "a negative rate", 57.0f, -44100, 512 },
        { "a huge block", 127.0f, 44100, 1 << 20 },
    };

    for (const auto& c : cases)
    {
        OscilloscopeProcessor scope;
        scope.prepare (c.rate, 512);
        TarvexFrame frame;
        frame.notes = { note (1, 57, 5, 90.0f, 57.0f) };
        // The note is built with an ordinary pitch, then the current entry of its pitch history is
        // overwritten, so the odd value reaches the trigger as if it had been measured.
        frame.notes[0].pitchHistory.values[(size_t) frame.notes[0].pitchHistory.index] = c.pitch;

        juce::AudioBuffer<float> block (2, c.blockSamples);
        block.clear();
        // Several blocks are run because each starts from the position the last one left, so a bad
        // value would carry over.
        for (int i = 0; i < 4; ++i)
        {
            scope.process (block, &frame);
            const double position = scope.getTriggerPosition();
            EXPECT_TRUE (std::isfinite (position)) << c.what;
            // Applies the same rounding that turns the position into a start index, so the index
            // can never be negative.
            EXPECT_GE (std::floor (position + 0.5), 0.0) << c.what;
            EXPECT_LT (position, 1.0e6) << c.what << ": within reach of the next blocks";
        }
    }

    // A period of 0 or less can never bring the position back into range, so the result is 0
    // instead of an endless search.
    EXPECT_EQ (OscilloscopeProcessor::advanceTrigger (-10.0, 0, 0.0), 0.0);
    EXPECT_EQ (OscilloscopeProcessor::advanceTrigger (-10.0, 0, -3.0), 0.0);
    // The position falls to -1000000, and adding 0.001 at a time would take about a billion steps.
    // The result must be the first position that rounds to 0, which lies just at -0.5; the
    // tolerance is two periods.
    EXPECT_NEAR (OscilloscopeProcessor::advanceTrigger (0.0, 1000000, 1.0e-3), -0.5, 2.0e-3) << "in one step";
    // 100 - 64 = 36 is not negative, so the period of 7 is not used.
    EXPECT_EQ (OscilloscopeProcessor::advanceTrigger (100.0, 64, 7.0), 36.0) << "still in range: no jump";
}

TEST (OscilloscopeProcessor, TheDisplayReadsFromTheTriggerWhenTheRangeFits)
{
    OscilloscopeProcessor scope;
    scope.prepare (44100, 512);
    TarvexFrame frame;
    frame.notes = { note (1, 57, 5) };

    auto block = ramp (2, 512, 1.0f);
    scope.process (block, &frame);
    // One block of 512 leaves the trigger at -512 + 3 × 200.45 = 89.36, so the window starts at
    // sample 89 and 512 samples from there fit into the history.
    const auto start = (int) std::floor (scope.getTriggerPosition() + 0.5);
    // Stops the test here, because a negative start would index in front of the history below.
    ASSERT_GE (start, 0);

    std::vector<float> shown (512, -1.0f);
    EXPECT_TRUE (scope.readSamples (shown.data(), 512));
    // The display shows the second channel's history, not the first.
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ (shown[(size_t) i], scope.getHistory (1)[start + i]) << i;

    std::vector<float> tooMany (historyLength, -1.0f);
    // Starting at 89, a full history length would run past the end. The call still returns true,
    // so the result does not tell whether samples were copied; only the untouched -1 values do.
    EXPECT_TRUE (scope.readSamples (tooMany.data(), historyLength));
    EXPECT_EQ (tooMany, std::vector<float> (historyLength, -1.0f)) << "a range that does not fit copies nothing";
    // A null destination and a negative count are accepted in the same way and copy nothing.
    EXPECT_TRUE (scope.readSamples (nullptr, 10));
    EXPECT_TRUE (scope.readSamples (tooMany.data(), -5));
}

TEST (OscilloscopeProcessor, TheDisplayReadsWhileBlocksAreProcessed)
{
    OscilloscopeProcessor scope;
    scope.prepare (48000, 256);
    TarvexFrame frame;
    frame.notes = { note (1, 45, 5) };

    // Block i holds the value i in every sample, so a window spans at most two neighbouring
    // blocks; a copy torn by a concurrent write would mix values further apart.
    std::atomic<bool> running { true };
    std::atomic<int> torn { 0 };
    std::thread display ([&] {
        std::vector<float> shown (256);
        while (running)
        {
            // Refilled before every read, so a read that copies nothing leaves -1 and is skipped
            // by the check below, instead of showing the previous window again. Zeros from a
            // history not yet filled are skipped too.
            shown.assign (256, -1.0f);
            scope.readSamples (shown.data(), 256);
            const auto [lowest, highest] = std::minmax_element (shown.begin(), shown.end());
            if (*lowest > 0.0f && *highest - *lowest > 1.0f)
                ++torn;
        }
    });

    // 4000 samples stay below the 4096 at which a block is left out, yet each block rewrites
    // nearly the whole history, which gives the reader the greatest chance to collide with a
    // write.
    juce::AudioBuffer<float> block (2, 4000);
    for (int i = 1; i <= 3000; ++i)
    {
        block.clear();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), (float) i, 4000);
        scope.process (block, &frame);
    }

    // The flag has to be cleared before the join, or the display loop would never end. After the
    // join the count of torn reads is final.
    running = false;
    display.join();
    EXPECT_EQ (torn.load(), 0);
}
