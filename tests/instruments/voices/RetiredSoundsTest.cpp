// Sounds and banks a script replaces or removes die on the message thread: a voice that still
// plays a sound of a retired bank keeps the bank's table waiting, its own release of the sound is
// never the last one (no free, no allocation on the render thread), and the engine's tick
// releases the table, the bank and its sounds within a few ticks once the voice lets go.

#include "instruments/samples/MonoSound.h"
#include "instruments/voices/SamplerTarvexFilter.h"
#include "instruments/voices/ScriptSoundBanks.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** Where and whether the traced sounds died. */
struct Deaths
{
    std::atomic<int> count { 0 };
    std::atomic<bool> onAnotherThread { false };
    std::thread::id expected = std::this_thread::get_id();
};

/** A looping mono sound answering every key that notes where it is destroyed. */
class TracedSound : public MonoSound
{
public:
    explicit TracedSound (Deaths& record)
        : deaths (record)
    {
        setSamples (std::vector<int16_t> (4096, 1000));
        rootKey = 69;
        lowKey = 0;
        highKey = 127;
        loopEnd = 4096;
    }

    ~TracedSound() override
    {
        if (std::this_thread::get_id() != deaths.expected)
            deaths.onAnotherThread.store (true);
        deaths.count.fetch_add (1);
    }

private:
    Deaths& deaths;
};

SampleBank::Ptr tracedBank (Deaths& deaths)
{
    SampleBank::Ptr bank (new SampleBank());
    bank->sounds.push_back (new TracedSound (deaths));
    return bank;
}

/** A voice of the script's sampler over bank 1, started and played one block at a time. */
struct SamplerVoice
{
    explicit SamplerVoice (TarvexFilterContext& context)
        : sampler (&context)
    {
        sampler.setup (VoiceFilterType::sampler, 1, 440.0f, 0.0f, 1.0f);
    }

    void start()
    {
        sampler.reset();
        sampler.setup (VoiceFilterType::sampler, 1, 440.0f, 0.0f, 1.0f);
        position = 0;
    }

    void play()
    {
        sampler.processWave (position, 0, block, 0.0f, 0.0f);
        position += block.getNumSamples();
    }

    SamplerTarvexFilter sampler;
    juce::AudioBuffer<float> block { 2, 256 };
    int position = 0;
};

/** Ticks until the count of deaths reaches `expected`, at most `ticks` times; the ticks taken. */
int tickUntil (ScriptSoundBanks& banks, const Deaths& deaths, int expected, int ticks)
{
    for (int tick = 1; tick <= ticks; ++tick)
    {
        banks.releaseRetired();
        if (deaths.count.load() >= expected)
            return tick;
    }
    return ticks + 1;
}
} // namespace

TEST (RetiredSounds, AVoiceNeverDropsTheLastReferenceOfARetiredSound)
{
    const struct
    {
        const char* name;
        bool replace; // else removed
    } cases[] = { { "replaced", true }, { "removed", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Deaths deaths; // outlives the banks
        ScriptSoundBanks banks;
        auto& context = banks.getContext();

        context.setSampleBank (1, tracedBank (deaths));
        {
            SamplerVoice voice (context);
            EXPECT_NO_HEAP_TRAFFIC (voice.play());
            ASSERT_NE (voice.sampler.getSound(), nullptr);

            context.setSampleBank (1, c.replace ? tracedBank (deaths) : nullptr);
            banks.releaseRetired();
            EXPECT_EQ (deaths.count.load(), 0) << "the voice still plays the old sound";
            EXPECT_EQ (context.getNumRetiredTables(), 1);

            EXPECT_NO_HEAP_TRAFFIC (voice.play());
            EXPECT_NO_HEAP_TRAFFIC (voice.start()); // lets go of the old sound
            EXPECT_NO_HEAP_TRAFFIC (voice.play());  // and takes the new one, if any
            EXPECT_EQ (deaths.count.load(), 0);

            EXPECT_EQ (tickUntil (banks, deaths, 1, 3), 1) << "the next tick releases it";
            EXPECT_EQ (context.getNumRetiredTables(), 0);
            voice.start();
        }

        context.setSampleBank (1, nullptr);
        banks.releaseRetired();
        EXPECT_EQ (deaths.count.load(), c.replace ? 2 : 1);
        EXPECT_FALSE (deaths.onAnotherThread.load());
    }
}

TEST (RetiredSounds, BanksChangeWhileVoicesPlayWithoutHeapTrafficOnTheRenderThread)
{
    Deaths deaths; // outlives the banks
    ScriptSoundBanks banks;
    auto& context = banks.getContext();
    context.setSampleBank (1, tracedBank (deaths));

    constexpr int changes = 40;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    long renderAllocations = 0, renderFrees = 0;

    std::thread renderThread ([&] {
        SamplerVoice voices[] = { SamplerVoice (context), SamplerVoice (context), SamplerVoice (context) };
        AllocationGuard guard;

        for (int block = 0; running.load(); ++block)
        {
            auto& voice = voices[block % 3];
            if (block % 7 == 0)
                voice.start();
            voice.play();
            blocks.fetch_add (1);
        }

        for (auto& voice : voices)
            voice.start(); // every voice lets go before the thread ends

        renderAllocations = guard.allocations();
        renderFrees = guard.frees();
    });

    // The script replaces its bank, or removes it and sets a new one, while the voices play; the
    // engine's tick runs between changes.
    for (int change = 0; change < changes; ++change)
    {
        const int seen = blocks.load();
        while (blocks.load() < seen + 4)
            std::this_thread::yield();

        if (change % 3 == 2)
            context.setSampleBank (1, nullptr);
        context.setSampleBank (1, tracedBank (deaths));
        banks.releaseRetired();
    }

    running.store (false);
    renderThread.join();

    EXPECT_EQ (renderAllocations, 0);
    EXPECT_EQ (renderFrees, 0);
    EXPECT_LE (tickUntil (banks, deaths, changes, 3), 1) << "every retired sound goes at the next tick";
    EXPECT_EQ (deaths.count.load(), changes);
    EXPECT_FALSE (deaths.onAnotherThread.load()) << "sounds die on the message thread only";
}
