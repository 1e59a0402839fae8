// Cost of the hosted plug-in module (ExternalProcessor) against calling the hosted instance
// directly, on the project's test plug-ins (the stereo gain effect and the MIDI sine instrument
// holding one note) as VST3 and LV2, and on a third-party LV2 reverb of the test set-up
// (dragonfly-reverb-lv2), at 48 kHz in blocks of 64 and 512 samples. The direct baseline hands
// the instance a two-channel block and an empty MIDI buffer; the module runs the rack's whole
// road for a slot (processWrapper: the channel adaptation, the frame's held note turned into
// MIDI, the instance). Counters: "cpu_s_per_audio_s" (CPU seconds per second of audio) and
// "vsDirect", the module's CPU time per block as a ratio to the direct call of the same plug-in
// and block, which runs first; keep it when filtering. Times are the thread's CPU time, which a
// busy machine disturbs less than the wall clock.
//
// The test plug-ins do almost nothing (a gain: well under a microsecond per block), so the
// module's fixed cost per block (copying the input to the output, the frame's MIDI) shows as a
// large ratio there; the reverb's ratio is what a real plug-in sees.
//
// Target: the module at most 5 % over the direct call (vsDirect <= 1.05).
//
// Needs the test plug-ins, built with the tests (PELVANORE_TEST_PLUGINS).

#ifdef PELVANORE_TEST_PLUGINS

 #include "rack/hosted/ExternalProcessor.h"

 #include <benchmark/benchmark.h>

 #include <ctime>
 #include <map>

namespace
{
constexpr int sampleRate = 48000;

/** The calling thread's CPU time, in nanoseconds. */
double threadNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1e9 + (double) now.tv_nsec;
}

struct Subject
{
    const char* format;
    const char* plugin;
    const char* identifier;
};

juce::String identifierOf (const Subject& subject)
{
    if (juce::String (subject.format) == "VST3")
        return juce::File (PELVANORE_TEST_PLUGINS)
            .getChildFile ("good/VST3")
            .getChildFile (juce::String (subject.plugin) + ".vst3")
            .getFullPathName();

    return subject.identifier;
}

std::unique_ptr<juce::AudioPluginInstance> makeInstance (const Subject& subject, int blockSize)
{
    static juce::ScopedJuceInitialiser_GUI gui;
    static juce::AudioPluginFormatManager formats;

    if (formats.getNumFormats() == 0)
    {
        formats.addDefaultFormats();
        juce::FileSearchPath path;
        path.add (juce::File (PELVANORE_TEST_PLUGINS).getChildFile ("good/LV2"));
        for (auto* format : formats.getFormats())
            if (format->getName() == "LV2")
                format->searchPathsForPlugins (path, true, false);
    }

    for (auto* format : formats.getFormats())
    {
        if (format->getName() != subject.format)
            continue;

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, identifierOf (subject));

        if (found.isEmpty())
            return nullptr;

        juce::String error;
        return format->createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    }

    return nullptr;
}

std::map<std::string, double>& directNanoseconds()
{
    static std::map<std::string, double> times;
    return times;
}

std::string keyOf (const Subject& subject, int blockSize)
{
    return std::string (subject.format) + subject.plugin + std::to_string (blockSize);
}

void report (benchmark::State& state, double nanosecondsPerBlock, int blockSize)
{
    state.counters["cpu_s_per_audio_s"] = nanosecondsPerBlock * 1e-9 * sampleRate / blockSize;
}

void directBlock (benchmark::State& state, Subject subject)
{
    const int blockSize = (int) state.range (0);
    auto instance = makeInstance (subject, blockSize);

    if (instance == nullptr)
    {
        state.SkipWithError ("plug-in not found");
        return;
    }

    instance->enableAllBuses();
    instance->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 0);

    const double start = threadNanoseconds();

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.25f, blockSize);

        instance->processBlock (audio, midi);
        midi.clear();
        benchmark::ClobberMemory();
    }

    const double ns = (threadNanoseconds() - start) / (double) state.iterations();
    directNanoseconds()[keyOf (subject, blockSize)] = ns;
    report (state, ns, blockSize);
    instance->releaseResources();
}

void moduleBlock (benchmark::State& state, Subject subject)
{
    const int blockSize = (int) state.range (0);
    auto instance = makeInstance (subject, blockSize);

    if (instance == nullptr)
    {
        state.SkipWithError ("plug-in not found");
        return;
    }

    juce::ReferenceCountedObjectPtr<ExternalProcessor> module (new ExternalProcessor (std::move (instance)));
    module->prepare (sampleRate, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), output (2, blockSize);
    TarvexFrame frame;
    frame.notes.push_back (TrackedNote::create (1, 45, 100.0f));
    input.clear();
    module->processWrapper (input, output, 0, sampleRate, &frame);
    frame.notes.back().frames = 2; // held from now on, as the direct call's note is

    const double start = threadNanoseconds();

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (input.getWritePointer (c), 0.25f, blockSize);

        module->processWrapper (input, output, 0, sampleRate, &frame);
        benchmark::ClobberMemory();
    }

    const double ns = (threadNanoseconds() - start) / (double) state.iterations();
    report (state, ns, blockSize);

    if (const auto direct = directNanoseconds().find (keyOf (subject, blockSize)); direct != directNanoseconds().end())
        state.counters["vsDirect"] = ns / direct->second;
}

const Subject subjects[] = {
    { "VST3", "Pelvanore Test Gain", "" },
    { "VST3", "Pelvanore Test Sine", "" },
    { "LV2", "Pelvanore Test Gain", "https://pelvanore.example/tests/Tgan" },
    { "LV2", "Pelvanore Test Sine", "https://pelvanore.example/tests/Tsin" },
    { "LV2", "Dragonfly Room Reverb", "urn:dragonfly:room" },
};

int registerBenchmarks()
{
    for (const auto& subject : subjects)
    {
        const auto name = std::string (subject.format) + "/" + subject.plugin;
        benchmark::RegisterBenchmark (("HostedDirect/" + name).c_str(), directBlock, subject)->Arg (64)->Arg (512);
        benchmark::RegisterBenchmark (("HostedModule/" + name).c_str(), moduleBlock, subject)->Arg (64)->Arg (512);
    }

    return 0;
}

const int hostedBenchmarksRegistered = registerBenchmarks();
} // namespace

#endif
