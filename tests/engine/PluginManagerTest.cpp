// The rack slot holder on the render side: processing the slot, the one-block fade-out of a
// module that leaves it, the references it hands out, and swapping modules while another thread
// processes the slot.

#include "engine/PluginManager.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using fixtures::ConstantModule;

namespace
{
constexpr int pluginBlockSize = 256;
constexpr int sampleRate = 48000;

struct PluginManagerTest : public ::testing::Test
{
    PluginManagerTest()
    {
        holder.prepare (2, pluginBlockSize);
        input.clear();
    }

    // Fills the output with -3 first, a value no module here produces, so an output that process
    // left alone can be told from a silent or a processed one. The result is that of process: true
    // if a module or a fade was rendered, false for an empty slot.
    bool processBlock()
    {
        fillOutput (-3.0f);
        return holder.process (input, output, 0, sampleRate, &frame);
    }

    void fillOutput (float value)
    {
        for (int c = 0; c < output.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (output.getWritePointer (c), value, output.getNumSamples());
    }

    /** Checks every sample of both channels against expected (sample index, block length). */
    template <typename Expected>
    void expectOutput (Expected expected, const char* what)
    {
        const int length = output.getNumSamples();
        // A failed ASSERT leaves only this helper, so the first wrong sample is reported and the
        // calling test goes on.
        for (int c = 0; c < output.getNumChannels(); ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (output.getSample (c, i), expected (i, length), 1.0e-4f)
                    << what << ", channel " << c << ", sample " << i;
    }

    juce::ReferenceCountedObjectPtr<ConstantModule> module (float value) { return new ConstantModule (value, &live); }

    // Declared before holder and therefore destroyed after it: modules still held at the end of a
    // test count themselves out through this pointer.
    std::atomic<int> live { 0 };
    PluginManager holder;
    juce::AudioBuffer<float> input { 2, pluginBlockSize };
    juce::AudioBuffer<float> output { 2, pluginBlockSize };
    TarvexFrame frame;
};
} // namespace

TEST_F (PluginManagerTest, AnEmptySlotLeavesTheOutputAlone)
{
    EXPECT_FALSE (processBlock());
    expectOutput ([] (int, int) { return -3.0f; }, "empty slot");
}

TEST_F (PluginManagerTest, ProcessesTheModuleInTheSlot)
{
    holder.setInstance (module (0.5f), 0);
    EXPECT_TRUE (processBlock());
    expectOutput ([] (int, int) { return 0.5f; }, "module");
}

TEST_F (PluginManagerTest, ASwapFadesTheOldModuleOutOverOneBlock)
{
    auto oldModule = module (1.0f);
    holder.setInstance (oldModule, 0);
    processBlock();

    // The swap itself renders nothing; the old module waits for the next block to fade.
    holder.setInstance (module (0.5f), 0);
    EXPECT_TRUE (processBlock());
    // With L = 256 the sum is 1.5 at sample 0, 1.0 at sample 128 and about 0.504 at sample 255.
    expectOutput ([] (int i, int length) { return 0.5f + (1.0f - (float) i / (float) length); },
                  "new module plus the old one under a ramp from 1 to 1/L");
    // The ramp does not reach zero inside the block: its last sample still adds 1/256 of the old
    // module.
    EXPECT_NEAR (output.getSample (0, pluginBlockSize - 1), 0.5f + 1.0f / pluginBlockSize, 1.0e-5f);

    EXPECT_TRUE (processBlock());
    expectOutput ([] (int, int) { return 0.5f; }, "only the new module afterwards");
    // One block in the slot and one for the fade; the third block no longer touches it.
    EXPECT_EQ (oldModule->blocks, 2) << "the old module is processed once more, for its fade";
}

TEST_F (PluginManagerTest, TheTickLetsTheSlotsModulesReleaseWhatTheyRetired)
{
    struct Retiring : public ConstantModule
    {
        Retiring()
            : ConstantModule (1.0f)
        {
        }

        void releaseRetired() override { ++released; }

        int released = 0;
    };

    // These references keep both modules alive whatever the holder drops, so their counters can be
    // read afterwards.
    juce::ReferenceCountedObjectPtr<Retiring> leaving (new Retiring()), staying (new Retiring());
    holder.setInstance (leaving, 0);
    holder.setInstance (staying, 0); // the first one now fades out

    // No block has run since the swap, so the holder has one module in the slot and one waiting to
    // fade, and a single call must reach both.
    holder.releasePending();
    EXPECT_EQ (staying->released, 1) << "the slot's module";
    EXPECT_EQ (leaving->released, 1) << "the module fading out";
}

TEST_F (PluginManagerTest, AReleaseFadesOutIntoSilence)
{
    holder.setInstance (module (1.0f), 0);
    processBlock();
    holder.releaseInstance();

    EXPECT_FALSE (holder.hasInstance()) << "false right after the release, fade still pending";
    EXPECT_EQ (holder.getInstance(), nullptr);

    // The result follows what was rendered, not hasInstance: the slot is already empty, but the
    // fade still counts as output.
    EXPECT_TRUE (processBlock());
    // Nothing in the slot overwrites the -3 fill, so the holder has to clear it before adding the
    // fade. Otherwise sample 0 would read -2 instead of 1.
    expectOutput ([] (int i, int length) { return 1.0f - (float) i / (float) length; },
                  "the cleared output receives only the fading module");

    EXPECT_FALSE (processBlock());
    expectOutput ([] (int, int) { return -3.0f; }, "after the fade the slot is empty");
}

TEST_F (PluginManagerTest, AFadeLongerThanPreparedCutsInsteadOfAllocating)
{
    holder.setInstance (module (1.0f), 0);
    holder.releaseInstance();

    // 1024 samples against the 256 given to prepare, so the fading module does not fit the
    // prepared size. A new AudioBuffer has undefined contents, so the zeros expected below have to
    // come from process.
    juce::AudioBuffer<float> bigInput (2, pluginBlockSize * 4), bigOutput (2, pluginBlockSize * 4);
    bigInput.clear();
    EXPECT_NO_HEAP_TRAFFIC (holder.process (bigInput, bigOutput, 0, sampleRate, &frame));
    for (int i = 0; i < bigOutput.getNumSamples(); ++i)
        ASSERT_EQ (bigOutput.getSample (0, i), 0.0f);

    // The cut uses up the fade: a block of the prepared size, which would have fitted, does not
    // bring it back.
    EXPECT_FALSE (processBlock()) << "the fade is over";
}

TEST_F (PluginManagerTest, HandsOutReferencesAndSetsThePitchBendRange)
{
    auto m = module (1.0f);
    m->pitchBendRangeFlag = true;

    // The range given here reaches the module because its pitchBendRangeFlag is set, and the flag
    // is down afterwards.
    auto answer = holder.setInstance (m, 7);
    EXPECT_EQ (answer, m);
    EXPECT_EQ (holder.getInstance(), m);
    EXPECT_TRUE (holder.hasInstance());
    EXPECT_EQ (m->pitchBendRange, 7);
    EXPECT_FALSE (m->pitchBendRangeFlag);
}

TEST_F (PluginManagerTest, ANullModuleLeavesTheSlotAsItWas)
{
    auto m = module (1.0f);
    holder.setInstance (m, 0);
    // Null is not a way to empty the slot; that takes releaseInstance.
    EXPECT_EQ (holder.setInstance (nullptr, 0), nullptr);
    EXPECT_EQ (holder.getInstance(), m);
}

TEST_F (PluginManagerTest, TheFadedModuleIsKeptUntilTheNextRelease)
{
    holder.setInstance (module (1.0f), 0);
    holder.setInstance (module (0.5f), 0);
    // Completes the first module's fade, but process does not drop the reference. Dropping the
    // last one here would destroy the module on the thread that renders.
    processBlock();
    EXPECT_EQ (live, 2) << "the faded module stays referenced";

    holder.releaseInstance();
    EXPECT_EQ (live, 1) << "the next release lets it go";

    // Now the second module has faded as well, and releasePending alone leaves it referenced.
    processBlock();
    holder.releasePending();
    EXPECT_EQ (live, 1);
}

TEST_F (PluginManagerTest, DestructionReleasesEveryModule)
{
    {
        // Neither prepared nor processed, so the first module is still waiting for its fade when
        // the scope ends; the destructor must let go of that one as well as the one in the slot.
        PluginManager other;
        other.setInstance (module (1.0f), 0);
        other.setInstance (module (0.5f), 0);
        EXPECT_EQ (live, 2);
    }
    EXPECT_EQ (live, 0);
}

TEST_F (PluginManagerTest, SteadyStateAndSwapBlocksDoNotAllocate)
{
    holder.setInstance (module (1.0f), 0);
    processBlock();
    EXPECT_NO_HEAP_TRAFFIC (processBlock());

    // Creating the module allocates, so the swap stays outside the check; only the blocks after it
    // must keep off the heap.
    holder.setInstance (module (0.5f), 0);
    EXPECT_NO_HEAP_TRAFFIC (processBlock()); // the fade-out block
    EXPECT_NO_HEAP_TRAFFIC (processBlock());

    holder.releaseInstance();
    EXPECT_NO_HEAP_TRAFFIC (processBlock()); // a fade-out into silence
}

//==============================================================================
namespace
{
/** A module that checks, in every block, that it is still alive, and notes where it dies. */
struct GuardedModule : public ConstantModule
{
    GuardedModule (float v, std::atomic<int>* liveCounter, std::atomic<int>* diedElsewhere, std::thread::id owner)
        : ConstantModule (v, liveCounter),
          wrongThread (diedElsewhere),
          ownerThread (owner)
    {
    }

    ~GuardedModule() override
    {
        // Counts a destruction on any thread but the owner's, which shows that the last reference
        // was dropped in the wrong place.
        if (std::this_thread::get_id() != ownerThread)
            ++*wrongThread;
        magic = 0;
    }

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* f) override
    {
        // Counted rather than asserted, since this runs on the render thread; the test reads the
        // total after joining it.
        if (magic != expectedMagic)
            ++corruptBlocks;
        ConstantModule::process (buffer, f);
    }

    static constexpr uint32_t expectedMagic = 0xfeedbeef;
    // Shared by all instances, so the count outlasts the modules that raised it.
    static inline std::atomic<int> corruptBlocks { 0 };
    std::atomic<int>* wrongThread;
    std::thread::id ownerThread;
    uint32_t magic = expectedMagic;
};
} // namespace

TEST (PluginManagerStress, SwappingModulesWhileAnotherThreadProcesses)
{
    // Outside the inner scope because the holder's destructor still destroys modules that write to
    // both counters.
    std::atomic<int> live { 0 }, diedElsewhere { 0 };
    const auto messageThread = std::this_thread::get_id();
    {
        PluginManager holder;
        holder.prepare (2, 64);
        std::atomic<bool> running { true };
        std::atomic<long> blocks { 0 }, badSamples { 0 };

        std::thread renderThread ([&] {
            juce::AudioBuffer<float> input (2, 64), output (2, 64);
            TarvexFrame frame;
            input.clear();
            while (running.load())
            {
                holder.process (input, output, 0, 48000, &frame);
                // Modules give 0, 0.25 or 0.5, so one in the slot plus one fading out stays at or
                // below 1.0. A value beyond 2.0, or one that is not finite, points to damaged data
                // rather than to a legal mix.
                for (int i = 0; i < 64; ++i)
                    if (! std::isfinite (output.getSample (1, i)) || std::abs (output.getSample (1, i)) > 2.0f)
                        ++badSamples;
                ++blocks;
            }
        });

        // Swaps go on until the render thread has run many blocks, however the threads run.
        constexpr long minimumBlocks = 1000;
        for (int i = 0; i < 20000 || blocks.load() < minimumBlocks; ++i)
        {
            // Four swaps, then a release: i = 0 to 3 sets 0, 0.25, 0.5 and 0, and i = 4 empties
            // the slot. The render thread thus meets swaps, fades into silence and modules
            // entering an empty slot.
            if (i % 5 == 4)
                holder.releaseInstance();
            else
                holder.setInstance (new GuardedModule ((float) (i % 3) * 0.25f, &live, &diedElsewhere, messageThread),
                                    2);

            // Steps of 8 against the cycle of 5 make this follow swaps as well as releases: i = 0
            // comes after a swap, i = 24 after a release.
            if (i % 8 == 0)
                holder.releasePending();
        }

        // The thread uses the holder and the counters by reference, so it must be stopped and
        // joined before the totals are read and the holder goes out of scope.
        running = false;
        renderThread.join();

        EXPECT_GE (blocks.load(), minimumBlocks);
        EXPECT_EQ (badSamples.load(), 0);
        EXPECT_EQ (GuardedModule::corruptBlocks.load(), 0);
    }
    // Read after the holder is gone, when its last modules have been destroyed on this thread,
    // their owner.
    EXPECT_EQ (live.load(), 0);
    EXPECT_EQ (diedElsewhere.load(), 0) << "the render thread destroyed a module";
}
