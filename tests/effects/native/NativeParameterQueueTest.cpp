// A module loaded from a library never takes a parameter change from the message thread while the
// render thread may be inside it: once its first block has begun, changes wait in a queue that
// the render thread applies between blocks (the message thread reads the waiting value back at
// once), and before it they reach the library directly. A test module records the thread of every
// "SetParameterValue" and how many "ProcessFrame" calls had run by then.

#include "effects/native/NativeModuleLoader.h"
#include "effects/native/ScriptedEffect.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"
#include "support/NativeTestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <thread>
#include <vector>

namespace
{
/** The call log of a loaded CallLog module (KindModule.c, WITH_CALL_LOG). */
struct CallLog
{
    std::vector<unsigned long> threads;
    std::vector<long> framesBegun, framesEnded;
    unsigned long frameThread = 0;

    static CallLog read (const juce::File& library)
    {
        using ReadFn = long (*) (unsigned long*, long*, long*, long, unsigned long*);
        CallLog log;
        void* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE (handle, nullptr) << "the host holds the library";
        if (handle == nullptr)
            return log;

        auto read = reinterpret_cast<ReadFn> (dlsym (handle, "TestCallLog"));
        constexpr long capacity = 65536;
        log.threads.resize (capacity);
        log.framesBegun.resize (capacity);
        log.framesEnded.resize (capacity);
        const long n = read != nullptr ? read (log.threads.data(), log.framesBegun.data(), log.framesEnded.data(),
                                               capacity, &log.frameThread)
                                       : 0;
        log.threads.resize ((size_t) n);
        log.framesBegun.resize ((size_t) n);
        log.framesEnded.resize ((size_t) n);
        dlclose (handle);
        return log;
    }
};

/** Two pieces of the equaliser's processing per block: two "ProcessFrame" calls. */
constexpr int queueTestBlock = 1024;
constexpr int framesPerBlock = 2;
} // namespace

TEST (NativeParameterQueue, ALoadedModuleTakesParameterChangesOnTheRenderThreadBetweenBlocks)
{
    fixtures::ModuleFolder folder;
    const auto file = folder.copy ("CallLog", "CallLog.so");
    juce::String error;
    auto effect = loadNativeEffectModule (ScriptedEffect::bassInstrumentMode, file, error);
    ASSERT_NE (effect, nullptr) << error;
    ASSERT_EQ (effect->getNumParameters(), 2);
    effect->prepare (48000, queueTestBlock);

    // Before its first block the module is the message thread's alone.
    effect->setParameter (0, 0.1);
    EXPECT_DOUBLE_EQ (effect->getParameter (0), 0.1);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    long renderAllocations = 0, renderFrees = 0;

    std::thread renderThread ([&] {
        TarvexFrame frame;
        frame.frameDuration = 5.8f;
        frame.notes.push_back (TrackedNote::create (1, 40, 80.0f));
        juce::AudioBuffer<float> buffer (2, queueTestBlock);
        AllocationGuard guard;

        const auto block = [&] {
            buffer.clear();
            effect->process (buffer, &frame);
            blocks.fetch_add (1);
        };

        while (running.load())
            block();
        block(); // takes what the message thread set last

        renderAllocations = guard.allocations();
        renderFrees = guard.frees();
    });

    double last[2] = { 0.1, 0.75 };
    for (int change = 0; change < 300; ++change)
    {
        if (change % 10 == 0)
        {
            const int seen = blocks.load();
            while (blocks.load() < seen + 1)
                std::this_thread::yield();
        }

        const int index = change % 2;
        last[index] = (double) (change % 97) / 100.0;
        effect->setParameter (index, last[index]);
        EXPECT_DOUBLE_EQ (effect->getParameter (index), last[index]) << "a waiting value reads back at once";
    }

    running.store (false);
    renderThread.join();

    EXPECT_EQ (renderAllocations, 0);
    EXPECT_EQ (renderFrees, 0);
    EXPECT_DOUBLE_EQ (effect->getParameter (0), last[0]);
    EXPECT_DOUBLE_EQ (effect->getParameter (1), last[1]);

    const auto log = CallLog::read (file);
    ASSERT_GE (log.threads.size(), 2u);
    EXPECT_EQ (log.threads[0], (unsigned long) pthread_self()) << "the change before the first block";
    EXPECT_EQ (log.framesBegun[0], 0);

    for (size_t i = 1; i < log.threads.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (log.threads[i], log.frameThread) << "changes reach the module on the render thread";
        EXPECT_EQ (log.framesBegun[i], log.framesEnded[i]) << "never inside an audio call";
        EXPECT_EQ (log.framesBegun[i] % framesPerBlock, 0) << "only between two blocks";
    }
}
