// pelvanore_idle: what the plug-in costs while nothing is played. It makes the plug-in's processor
// through the plug-in's own factory, prepares it at the host's rate and block size, completes its
// staged start-up (recognition on) and then plays silence into it from a thread of its own, one
// block per block period as a host's audio callback does, while the program's main thread runs
// JUCE's message loop as a host's message thread does. No editor is opened. After a warm-up it
// reads every thread's CPU time twice, the measured span apart, and prints each thread's share of
// one core over that span:
//
//     pelvanore_idle [--seconds S] [--warmup S] [--rate HZ] [--block SAMPLES]
//     pelvanore_idle --profile-blocks N [--rate HZ] [--block SAMPLES]
//
// The figure is a share of a core: pin the program to one little-used core (taskset) so that
// other work neither slows nor speeds it. --profile-blocks plays N silent blocks back to back on
// the main thread after the start-up and ends, for a profiler (callgrind) to count what an idle
// block runs. The plug-in keeps its settings and log in the user configuration folder
// ($XDG_CONFIG_HOME/Pelvanore): point it at a scratch folder. Exit status: 0 done, 1 failed, 2 a
// bad command line.

#include "ThreadCpuTimes.h"

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "shell/MCPlugin.h"

#include <juce_events/juce_events.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

namespace juce
{
// The message loop's single step (juce_events).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr const char* programName = "pelvanore_idle";
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;
constexpr int maxStartupTicks = 16;      // bound on the start-up timer's ticks before it stops
constexpr int maxMessagesPerPump = 1000; // messages a start-up tick may leave behind
constexpr int hostChannels = 2;
constexpr const char* audioThreadName = "idle-audio";
constexpr const char* meterThreadName = "idle-meter";

struct Options
{
    double seconds = 10.0;
    double warmup = 2.0;
    int rate = 48000;
    int block = 256;
    int profileBlocks = 0;
};

int usage()
{
    std::cerr << "usage: " << programName << " [--seconds S] [--warmup S] [--rate HZ] [--block SAMPLES]\n"
              << "       " << programName << " --profile-blocks N [--rate HZ] [--block SAMPLES]\n";
    return exitUsage;
}

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String name (argv[i]);

        if (i + 1 >= argc)
            return false;

        const juce::String value (argv[++i]);

        if (name == "--seconds")
            options.seconds = value.getDoubleValue();
        else if (name == "--warmup")
            options.warmup = value.getDoubleValue();
        else if (name == "--rate")
            options.rate = value.getIntValue();
        else if (name == "--block")
            options.block = value.getIntValue();
        else if (name == "--profile-blocks")
            options.profileBlocks = value.getIntValue();
        else
            return false;
    }

    return options.seconds > 0.0 && options.warmup >= 0.0 && options.rate > 0 && options.block > 0
           && options.profileBlocks >= 0;
}

void pumpMessages()
{
    for (int i = 0; i < maxMessagesPerPump; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

/** Runs the start-up timer's ticks at once, as the renderer does; fails when the timer does not
    stop or recognition is not on after it. */
juce::Result finishStartup (MCPlugin& plugin)
{
    for (int tick = 0; plugin.isTimerRunning(); ++tick)
    {
        if (tick >= maxStartupTicks)
            return juce::Result::fail ("the start-up timer was still running after " + juce::String (maxStartupTicks)
                                       + " ticks");

        plugin.timerCallback();
        pumpMessages();
    }

    const auto* player = plugin.getController()->getPlayer();

    if (player == nullptr || player->getRecognitionProcessor() == nullptr)
        return juce::Result::fail ("the start-up ended without a recogniser");

    return juce::Result::ok();
}

/** A host's silent input: zeros written into the channels (not JUCE's cleared flag, which a
    host's buffer does not carry). */
void silence (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (c), buffer.getNumSamples());
}

/** Plays silent blocks, each at its block period's start, until told to stop. */
class PacedAudioThread
{
public:
    PacedAudioThread (juce::AudioProcessor& processorToPlay, const Options& options)
        : processor (processorToPlay),
          period (std::chrono::duration<double> ((double) options.block / options.rate)),
          buffer (hostChannels, options.block)
    {
        thread = std::thread ([this] { run(); });
    }

    ~PacedAudioThread()
    {
        stop = true;
        thread.join();
    }

    pid_t getThreadId() const noexcept { return threadId.load(); }

private:
    void run()
    {
        pthread_setname_np (pthread_self(), audioThreadName);
        threadId = currentThreadId();
        const juce::ScopedNoDenormals noDenormals;
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();

        while (! stop)
        {
            silence (buffer);
            midi.clear();
            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioProcessor& processor;
    const std::chrono::duration<double> period;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> stop { false };
    std::atomic<pid_t> threadId { 0 };
    std::thread thread;
};

struct ThreadShare
{
    pid_t tid;
    std::string name;
    double share;
};

void report (const ThreadCpuSnapshot& before, const ThreadCpuSnapshot& after, double wallSeconds, pid_t messageThread,
             pid_t audioThread, pid_t meterThread)
{
    std::vector<ThreadShare> shares;
    double total = 0.0;

    for (const auto& [tid, time] : after)
    {
        if (tid == meterThread)
            continue;

        const auto earlier = before.find (tid);
        const double used = time.seconds - (earlier != before.end() ? earlier->second.seconds : 0.0);
        const double share = 100.0 * used / wallSeconds;
        auto name = time.name;

        if (tid == messageThread)
            name = "message thread";
        else if (tid == audioThread)
            name = "audio thread";

        shares.push_back ({ tid, name, share });
        total += share;
    }

    std::sort (shares.begin(), shares.end(), [] (const auto& a, const auto& b) { return a.share > b.share; });

    std::printf ("idle over %.1f s of wall time (%% of one core):\n", wallSeconds);

    for (const auto& thread : shares)
        std::printf ("  %-24s %6d  %6.3f %%\n", thread.name.c_str(), (int) thread.tid, thread.share);

    std::printf ("  %-24s %6s  %6.3f %%\n", "all threads", "", total);
}

int measure (MCPlugin& plugin, const Options& options)
{
    const auto messageThread = currentThreadId();
    PacedAudioThread audio (plugin, options);
    std::atomic<pid_t> meterThreadId { 0 };

    std::thread meter ([&] {
        pthread_setname_np (pthread_self(), meterThreadName);
        meterThreadId = currentThreadId();
        using seconds = std::chrono::duration<double>;
        std::this_thread::sleep_for (seconds (options.warmup));

        const auto before = takeThreadCpuSnapshot();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for (seconds (options.seconds));
        const auto after = takeThreadCpuSnapshot();
        const double wall = seconds (std::chrono::steady_clock::now() - start).count();

        report (before, after, wall, messageThread, audio.getThreadId(), meterThreadId.load());
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    meter.join();
    return 0;
}

int profile (MCPlugin& plugin, const Options& options)
{
    juce::AudioBuffer<float> buffer (hostChannels, options.block);
    juce::MidiBuffer midi;
    const juce::ScopedNoDenormals noDenormals;

    for (int i = 0; i < options.profileBlocks; ++i)
    {
        silence (buffer);
        midi.clear();
        plugin.processBlock (buffer, midi);
    }

    std::printf ("played %d silent blocks of %d samples\n", options.profileBlocks, options.block);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
        return usage();

    const juce::ScopedJuceInitialiser_GUI juce;
    auto plugin = MCPlugin::create();
    plugin->enableAllBuses();
    plugin->setRateAndBufferSizeDetails (options.rate, options.block);
    plugin->prepareToPlay (options.rate, options.block);

    if (const auto started = finishStartup (*plugin); started.failed())
    {
        std::cerr << programName << ": error: " << started.getErrorMessage() << std::endl;
        return exitFailed;
    }

    const int status = options.profileBlocks > 0 ? profile (*plugin, options) : measure (*plugin, options);
    plugin->releaseResources();
    return status;
}
