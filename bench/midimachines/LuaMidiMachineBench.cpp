// Cost of the Lua MIDI machine per 512-sample block at 48 kHz with six notes: the performance of
// the built-in machines' benchmark (notes restarting every few blocks, bending a little, a
// sustain pedal and a pitch wheel coming by), played round and round through a script machine.
// Counters: "us_per_block" (wall time of one process call), "cpu_s_per_audio_s" (CPU seconds per
// second of audio) and "vsTransposer", the time per block as a ratio to the built-in "Transposer"
// machine, the nearest built-in to a script that moves notes; it runs first, keep it when
// filtering.
//
// Scripts: Octave (OnNote sends every note an octave up), NoteAndFrame (OnNote as Octave, and
// OnFrame reads every note's table and bends the notes a little), Empty (no callbacks: the
// machine passes the notes through) and Runaway (OnFrame never ends: what a block costs until the
// machine's instruction budget stops it, the most a script can take from a block).
//
// Default machines (the example scripts written on the first run, loaded from a folder holding
// all of them so that their includes are found): Harmonizer, Auto Mod Wheel, Dynamics.
//
// Parameters: "LuaMachine/ParameterRead" and "LuaMachine/ParameterWrite" time one getParameter()
// and one setParameter() of a script machine's knob (a read takes the knob's mirrored value, no
// lock; a write holds the script's lock for the one global's access); "vsTransposer" here is the ratio to the built-in Transposer's getParameter().
//
// Sample banks: "LuaMachine/GeneratedBank" times SetSampleBank with a generator of eight harmonics
// (48 sounds), "vsPadBank" its ratio to the pad synthesizer's own generation of a bank (62 sounds).
//
// Target: NoteAndFrame at most 50 us per block.

#include "instruments/pad/PadBankGenerator.h"
#include "instruments/voices/ScriptSoundBanks.h"
#include "midimachines/TransposeMidiProcessor.h"
#include "midimachines/lua/DefaultScripts.h"
#include "midimachines/lua/ScriptLoader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace
{
constexpr int luaSampleRate = 48000;
constexpr int luaBlockSize = 512;
constexpr int luaPerformanceBlocks = 64;
constexpr int numNotes = 6;

const char* const octaveScript = "function OnNote (c, p, v) Note (c, p + 12, v) end";

const char* const noteAndFrameScript = "function OnNote (c, p, v) Note (c, p + 12, v) end\n"
                                       "function OnFrame (notes, frame)\n"
                                       "  for i, n in ipairs (notes) do\n"
                                       "    if n.frames > 2 and n.velocity > 0 then\n"
                                       "      Bend (n.channel, n.pitch, 0.5 * n.bend + 0.01 * Lfo (5, n.time))\n"
                                       "    end\n"
                                       "  end\n"
                                       "end\n";

double& transposerNanosecondsPerBlock()
{
    static double nanoseconds = 0.0;
    return nanoseconds;
}

std::vector<TarvexFrame> makeLuaPerformance()
{
    static const int pitches[numNotes] = { 33, 40, 45, 50, 55, 59 };
    std::vector<TarvexFrame> frames ((size_t) luaPerformanceBlocks);

    for (int block = 0; block < luaPerformanceBlocks; ++block)
    {
        auto& frame = frames[(size_t) block];
        frame.frameDuration = 1000.0f * luaBlockSize / luaSampleRate;

        for (int i = 0; i < numNotes; ++i)
        {
            auto note = TrackedNote::create (1 + i % 2, pitches[i], 60.0f + 6.0f * (float) i);
            note.frames = 1 + (block + i) % (8 + 3 * i);
            note.pitchHistory.push ((float) pitches[i] + 0.2f * std::sin (0.7f * (float) block + (float) i));
            frame.notes.push_back (note);
        }

        if (block % 16 == 3)
            frame.midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (block / 16) % 2 == 0 ? 127 : 0), 0);
        if (block % 7 == 1)
            frame.midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 50 * (block % 9)), 3);
    }

    return frames;
}

/** A script machine made from the text in a folder of its own, removed with it. */
struct ScriptOnDisk
{
    explicit ScriptOnDisk (const char* text, const char* defaultMachine = nullptr)
    {
        folder.createDirectory();
        auto script = folder.getChildFile ("Bench.lua");

        if (defaultMachine != nullptr)
        {
            ShippedFiles shipped (folder);
            DefaultScripts::writeAll (shipped, ShippedFiles::Existing::replace);
            script = folder.getChildFile (juce::String (defaultMachine) + ".lua");
        }
        else
        {
            script.replaceWithText (text);
        }

        juce::String error;
        machine = createLuaMidiProcessor (script, folder, error, LuaInterpreter::Limits(),
                                          std::make_unique<ScriptSoundBanks>());
        if (machine == nullptr)
            std::fprintf (stderr, "the benchmark's script does not load: %s\n", error.toRawUTF8());
    }

    ~ScriptOnDisk() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("pelvanore-bench-scripts-", "", false);
    LuaMidiProcessor::Ptr machine;
};

void luaMachineBlock (benchmark::State& state, MidiProcessor& machine, bool isYardstick)
{
    machine.prepare (luaSampleRate, luaBlockSize);

    auto performance = makeLuaPerformance();
    juce::AudioBuffer<float> audio (2, luaBlockSize);
    audio.clear();

    // Warm up: the script's interpreter reaches its steady state.
    for (int block = 0; block < 4 * luaPerformanceBlocks; ++block)
        machine.process (audio, &performance[(size_t) (block % luaPerformanceBlocks)]);

    size_t block = 0;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        machine.process (audio, &performance[block]);
        block = (block + 1) % performance.size();
        benchmark::DoNotOptimize (machine.outputFrame.notes.data());
        benchmark::ClobberMemory();
    }

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perBlock = elapsed.count() / (double) state.iterations();

    // With repetitions the yardstick is the transposer's fastest run: the ratios err against the scripts.
    if (isYardstick)
    {
        auto& yardstick = transposerNanosecondsPerBlock();
        yardstick = yardstick > 0.0 ? std::min (yardstick, perBlock) : perBlock;
    }
    if (transposerNanosecondsPerBlock() > 0.0)
        state.counters["vsTransposer"] = perBlock / transposerNanosecondsPerBlock();

    state.counters["us_per_block"] = perBlock / 1000.0;
    const double audioSeconds = (double) state.iterations() * luaBlockSize / luaSampleRate;
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void transposer (benchmark::State& state)
{
    TransposeMidiProcessor::Ptr machine (new TransposeMidiProcessor());
    machine->setParameter (TransposeMidiProcessor::octavesParameter, 0.75); // one octave up
    luaMachineBlock (state, *machine, true);
}

void script (benchmark::State& state, const char* text)
{
    ScriptOnDisk onDisk (text);

    if (onDisk.machine == nullptr)
    {
        state.SkipWithError ("the script does not load");
        return;
    }

    luaMachineBlock (state, *onDisk.machine, false);
}

void defaultMachine (benchmark::State& state, const char* name)
{
    ScriptOnDisk onDisk (nullptr, name);

    if (onDisk.machine == nullptr)
    {
        state.SkipWithError ("the default machine does not load");
        return;
    }

    luaMachineBlock (state, *onDisk.machine, false);
}

double& transposerParameterNanoseconds()
{
    static double nanoseconds = 0.0;
    return nanoseconds;
}

template <typename Body>
double nanosecondsPerIteration (benchmark::State& state, Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    int i = 0;
    for (auto _ : state)
        body (i++);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (double) state.iterations();
}

void transposerParameterRead (benchmark::State& state)
{
    TransposeMidiProcessor::Ptr machine (new TransposeMidiProcessor());
    double sum = 0.0;
    transposerParameterNanoseconds() = nanosecondsPerIteration (state, [&] (int) { sum += machine->getParameter (0); });
    benchmark::DoNotOptimize (sum);
}

void parameterAccess (benchmark::State& state, bool write)
{
    ScriptOnDisk onDisk ("cc = 1 function OnStart () Knob ('cc', 0, 0, 127, 1) end");
    double sum = 0.0;

    const double perCall = nanosecondsPerIteration (state, [&] (int i) {
        if (write)
            onDisk.machine->setParameter (0, (double) (i & 127));
        else
            sum += onDisk.machine->getParameter (0);
    });

    benchmark::DoNotOptimize (sum);
    state.counters["ns_per_call"] = perCall;
    if (transposerParameterNanoseconds() > 0.0)
        state.counters["vsTransposer"] = perCall / transposerParameterNanoseconds();
}

double& padBankSeconds()
{
    static double seconds = 0.0;
    return seconds;
}

void padBank (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (PadBankGenerator::generateBank().get());
        padBankSeconds() = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["s_per_bank"] = padBankSeconds();
}

void generatedBank (benchmark::State& state)
{
    ScriptOnDisk onDisk ("function Make () SetSampleBank (1, function (f)\n"
                         "  for h = 1, 8 do Harmonic (f * h, 1 / h, 10) end end) end");
    double seconds = 0.0;

    for (auto _ : state)
    {
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        onDisk.machine->getAPI()->loadChunk ("Make ()", error);
        seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    state.counters["s_per_bank"] = seconds;
    if (padBankSeconds() > 0.0)
        state.counters["vsPadBank"] = seconds / padBankSeconds();
}
} // namespace

BENCHMARK (transposer)->Name ("LuaMachine/TransposerYardstick");
BENCHMARK_CAPTURE (script, Octave, octaveScript)->Name ("LuaMachine/Octave");
BENCHMARK_CAPTURE (script, NoteAndFrame, noteAndFrameScript)->Name ("LuaMachine/NoteAndFrame");
BENCHMARK_CAPTURE (script, Empty, "")->Name ("LuaMachine/Empty");
BENCHMARK_CAPTURE (script, Runaway, "function OnFrame () while true do end end")->Name ("LuaMachine/Runaway");
BENCHMARK_CAPTURE (defaultMachine, Harmonizer, "Harmonizer")->Name ("LuaMachine/Harmonizer");
BENCHMARK_CAPTURE (defaultMachine, AutoModWheel, "Auto Mod Wheel")->Name ("LuaMachine/AutoModWheel");
BENCHMARK_CAPTURE (defaultMachine, Dynamics, "Dynamics")->Name ("LuaMachine/Dynamics");
BENCHMARK (transposerParameterRead)->Name ("LuaMachine/TransposerParameterRead");
BENCHMARK_CAPTURE (parameterAccess, Read, false)->Name ("LuaMachine/ParameterRead");
BENCHMARK_CAPTURE (parameterAccess, Write, true)->Name ("LuaMachine/ParameterWrite");
BENCHMARK (padBank)->Name ("LuaMachine/PadBankYardstick")->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (generatedBank)->Name ("LuaMachine/GeneratedBank")->Iterations (1)->Unit (benchmark::kSecond);
