// Each built-in module against its closest Debian LV2 peer, both as the rack runs a slot: the peer
// made by JUCE's LV2 hosting and wrapped in the rack's hosted-plug-in module (ExternalProcessor),
// ours made by the module factory by the name a patch gives it; both then run the same
// processWrapper() road on the same input: the example recording (examples/bass-line.flac, at its
// own 44.1 kHz, stereo, in 512-sample blocks as the renderer plays it, the whole recording once
// per iteration) with the recording's notes (examples/bass-line.mid) held in the frame, which the
// instruments play and the effects ignore. Every module and peer runs at its default settings.
//
// Rows (ours / the peer): Tube Amp and Solid State Amp / GxAmplifier-X, VS9 Screamer and VD1
// Overdrive / GxTubeScreamer (guitarix has no closer overdrive), Cabinet 1 / GxCabinet, Reverb /
// Calf Reverb and Dragonfly Room, Chorus / Calf Multi Chorus, Flanger / Calf Flanger, Delay / Calf
// Vintage Delay, and the four instruments / mda-lv2's (MDA E-Piano / mda EPiano, MDA Piano / mda
// Piano, JX10 AM Synth / mda JX10, DX10 FM Synth / mda DX10). Each row runs "Peer/<row>/peer"
// first and then "Peer/<row>/ours" (keep both when filtering).
//
// Counters: "cpu_s_per_audio_s" (the thread's CPU seconds per second of audio; the thread's CPU
// time, which a busy machine disturbs less than the wall clock) and, on ours, "vsPeer": ours
// divided by the peer's. A peer that is not installed (scripts/setup.sh installs them) is skipped
// with a message; ours then runs without a ratio.
//
// Target: vsPeer <= 1 for the amps, the pedals, the cabinet and the reverb against Calf Reverb.
//
// With PELVANORE_PEER_ONCE set in the environment every case runs exactly one iteration, so that
// an instruction count (bench/peer-instructions.sh, callgrind on playRecording()) compares like
// with like.

#include "model/TarvexFrame.h"
#include "rack/BuiltInModules.h"
#include "rack/hosted/ExternalProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace PeerBench
{
constexpr int rate = 44100;    // the example recording's own
constexpr int blockSize = 512; // the renderer's default
constexpr int channels = 2;
constexpr int noteChannel = 1;
constexpr float noteLevel = 100.0f;
constexpr const char* onceVariable = "PELVANORE_PEER_ONCE";

struct Row
{
    const char* name;       // the row's name in the benchmark's name
    const char* ours;       // the factory's name (or identifier) of our module
    const char* format;     // the factory's format for ours (empty for a built-in name)
    const char* peer;       // the peer's LV2 URI
    const char* peerBundle; // the peer's bundle folder name, for the message when it is missing
};

const Row rows[] = {
    { "Tube Amp", "Tube Amp", "", "http://guitarix.sourceforge.net/plugins/gx_amp#GUITARIX", "gx_amp.lv2" },
    { "Solid State Amp", "Solid State Amp", "", "http://guitarix.sourceforge.net/plugins/gx_amp#GUITARIX",
      "gx_amp.lv2" },
    { "VS9 Screamer", "VS9 Screamer", "", "http://guitarix.sourceforge.net/plugins/gxts9#ts9sim", "gxts9.lv2" },
    { "VD1 Overdrive", "VD1 Overdrive", "", "http://guitarix.sourceforge.net/plugins/gxts9#ts9sim", "gxts9.lv2" },
    { "Cabinet 1", "1_1801053456648607582", "Built-in", "http://guitarix.sourceforge.net/plugins/gx_cabinet#CABINET",
      "gx_cabinet.lv2" },
    { "Reverb vs Calf Reverb", "100_7", "Built-in", "http://calf.sourceforge.net/plugins/Reverb", "calf.lv2" },
    { "Reverb vs Dragonfly Room", "100_7", "Built-in", "urn:dragonfly:room", "DragonflyRoomReverb.lv2" },
    { "Chorus", "Chorus", "", "http://calf.sourceforge.net/plugins/MultiChorus", "calf.lv2" },
    { "Flanger", "Flanger", "", "http://calf.sourceforge.net/plugins/Flanger", "calf.lv2" },
    { "Delay", "Delay", "", "http://calf.sourceforge.net/plugins/VintageDelay", "calf.lv2" },
    { "MDA E-Piano", "MDA E-Piano", "", "http://drobilla.net/plugins/mda/EPiano", "mda.lv2" },
    { "MDA Piano", "MDA Piano", "", "http://drobilla.net/plugins/mda/Piano", "mda.lv2" },
    { "JX10 AM Synth", "JX10 AM Synth", "", "http://drobilla.net/plugins/mda/JX10", "mda.lv2" },
    { "DX10 FM Synth", "DX10 FM Synth", "", "http://drobilla.net/plugins/mda/DX10", "mda.lv2" },
};

juce::File exampleFile (const char* name)
{
    return juce::File (__FILE__)
        .getParentDirectory()
        .getParentDirectory()
        .getSiblingFile ("examples")
        .getChildFile (name);
}

/** The example recording, one channel (a second of silence should it be missing). */
const juce::AudioBuffer<float>& recording()
{
    static const juce::AudioBuffer<float> samples = [] {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (exampleFile ("bass-line.flac")));
        const int length = reader != nullptr ? (int) reader->lengthInSamples / blockSize * blockSize : rate;
        juce::AudioBuffer<float> result (1, length);
        result.clear();

        if (reader != nullptr)
            reader->read (&result, 0, length, 0, true, false);

        return result;
    }();
    return samples;
}

/** The recording's notes: for each block, the pitch sounding at its start (0 for none). */
const std::vector<int>& blockPitches()
{
    static const std::vector<int> pitches = [] {
        std::vector<int> result ((size_t) (recording().getNumSamples() / blockSize), 0);
        juce::MidiFile file;
        juce::FileInputStream stream (exampleFile ("bass-line.mid"));

        if (! stream.openedOk() || ! file.readFrom (stream))
            return result;

        file.convertTimestampTicksToSeconds();
        juce::MidiMessageSequence notes;

        for (int t = 0; t < file.getNumTracks(); ++t)
            notes.addSequence (*file.getTrack (t), 0.0);

        notes.updateMatchedPairs();

        for (const auto* event : notes)
        {
            if (! event->message.isNoteOn() || event->noteOffObject == nullptr)
                continue;

            const auto first = (size_t) (event->message.getTimeStamp() * rate / blockSize);
            const auto end = (size_t) (event->noteOffObject->message.getTimeStamp() * rate / blockSize);

            for (auto block = first; block < end && block < result.size(); ++block)
                result[block] = event->message.getNoteNumber();
        }

        return result;
    }();
    return pitches;
}

/** What one case plays: the module, its buffers and the frame of held notes. */
struct Player
{
    VSTHostProcessor::Ptr module;
    juce::AudioBuffer<float> input { channels, blockSize };
    juce::AudioBuffer<float> output { channels, blockSize };
    TarvexFrame frame;
};

/** Plays the whole recording once through the module, block by block, as a rack slot does. Kept
    out of line: the instruction count collects inside it. */
__attribute__ ((noinline)) void playRecording (Player& player)
{
    const auto& source = recording();
    const auto& pitches = blockPitches();
    auto& notes = player.frame.notes;
    int previousPitch = 0;

    for (size_t block = 0; block < pitches.size(); ++block)
    {
        const int start = (int) block * blockSize;

        for (int c = 0; c < channels; ++c)
            player.input.copyFrom (c, 0, source, 0, start, blockSize);

        const int pitch = pitches[block];

        if (pitch != previousPitch)
        {
            notes.clear();

            if (pitch > 0)
                notes.push_back (TrackedNote::create (noteChannel, pitch, noteLevel));
        }
        else
        {
            for (auto& note : notes)
                ++note.frames;
        }

        previousPitch = pitch;
        player.module->processWrapper (player.input, player.output, start, rate, &player.frame);
        benchmark::DoNotOptimize (player.output.getReadPointer (0));
    }

    notes.clear();
}

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** The plug-in formats, kept to the end of the process: some peers do not survive their
    libraries being unloaded at exit beside another maker's (a double free), so nothing here
    unloads them. */
juce::AudioPluginFormatManager& pluginFormats()
{
    static const auto* gui = new juce::ScopedJuceInitialiser_GUI();
    static auto* formats = new juce::AudioPluginFormatManager();
    juce::ignoreUnused (gui);

    if (formats->getNumFormats() == 0)
        formats->addDefaultFormats();

    return *formats;
}

VSTHostProcessor::Ptr makePeer (const Row& row)
{
    for (auto* format : pluginFormats().getFormats())
    {
        if (format->getName() != "LV2")
            continue;

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, row.peer);

        if (found.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format->createInstanceFromDescription (*found[0], rate, blockSize, error);
        return instance != nullptr ? VSTHostProcessor::Ptr (new ExternalProcessor (std::move (instance))) : nullptr;
    }

    return nullptr;
}

VSTHostProcessor::Ptr makeOurs (const Row& row)
{
    juce::PluginDescription description;
    description.fileOrIdentifier = row.ours;
    description.pluginFormatName = row.format;
    description.name = row.name;

    ModuleContext context;
    context.sampleRate = rate;
    context.blockSize = blockSize;
    context.pluginFormats = &pluginFormats();
    juce::String error;
    return getModuleRegistry().create (description, context, false, error);
}

std::map<std::string, double>& peerSecondsPerAudioSecond()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

void play (benchmark::State& state, const Row& row, bool isPeer)
{
    Player player;
    player.module = isPeer ? makePeer (row) : makeOurs (row);

    if (player.module == nullptr)
    {
        const auto message = isPeer ? std::string ("peer not installed (") + row.peerBundle + "): skipped"
                                    : std::string ("no module \"") + row.ours + "\"";
        std::cerr << "Peer/" << row.name << ": " << message << std::endl;
        state.SkipWithError (message.c_str());
        return;
    }

    player.module->prepare (rate, blockSize);
    player.frame.notes.reserve (TarvexFrame::maxNotes);
    double used = 0.0;

    for (auto _ : state)
    {
        const double start = threadSeconds();
        playRecording (player);
        used += threadSeconds() - start;
    }

    const double audioSeconds = (double) state.iterations() * (double) recording().getNumSamples() / rate;
    const double perAudioSecond = used / audioSeconds;
    state.counters["cpu_s_per_audio_s"] = perAudioSecond;

    if (isPeer)
    {
        peerSecondsPerAudioSecond()[row.name] = perAudioSecond;
    }
    else if (const auto peer = peerSecondsPerAudioSecond().find (row.name); peer != peerSecondsPerAudioSecond().end())
    {
        state.counters["vsPeer"] = perAudioSecond / peer->second;
    }

    player.module->release();
}

int registerBenchmarks()
{
    const bool once = std::getenv (onceVariable) != nullptr;

    for (const auto& row : rows)
    {
        for (const bool isPeer : { true, false })
        {
            const auto name = std::string ("Peer/") + row.name + (isPeer ? "/peer" : "/ours");
            auto* benchmark =
                benchmark::RegisterBenchmark (name.c_str(), play, row, isPeer)->Unit (benchmark::kMillisecond);

            if (once)
                benchmark->Iterations (1);
        }
    }

    return 0;
}

const int registered = registerBenchmarks();
} // namespace PeerBench
