// A small LV2 host on lilv that runs a plug-in over a sound file, as Debian's lv2apply does, with
// what lv2apply lacks for plug-ins made with JUCE: the URID map, the options with the block
// lengths, bounded block lengths, and MIDI (atom) ports, which lv2apply refuses.
//
//     pelvanore_lv2_apply [--settle-ms N] PLUGIN_URI IN_FILE OUT_WAV
//
// The plug-in is instantiated at the file's sample rate and activated; the host then waits
// --settle-ms milliseconds (so that work the plug-in stages on its own timers can happen), runs
// the file through it in blocks of 512 samples, and writes the audio outputs as a 32-bit float
// WAV. A mono file feeds only the first audio input; the other inputs get silence. It prints one
// line of figures:
//     frames=<n> inputs=<n> outputs=<n> inputPeak=<x> outputPeak=<x> midiEvents=<n> noteOns=<n>

#include "SmallLv2Host.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Size in bytes of each atom port's buffer. The run loop also tells the plug-in this figure as the
// room it has, so the allocation and the announced size have to stay the same.
constexpr std::size_t atomCapacity = 65536;
constexpr int blockSize = 512; // samples per run call, the most the options announce

// The kind decides which member of Port carries a port's data and what main does with it around
// each run call. A port that stays "other" is connected to a null pointer.
enum class PortKind
{
    audioIn,
    audioOut,
    controlIn,
    controlOut,
    atomIn,
    atomOut,
    other
};

// One port's storage. Only the buffer that suits its kind is filled, and main picks the address to
// connect by looking at which vector isn't empty.
struct Port
{
    PortKind kind = PortKind::other;
    float value = 0.0f;
    std::vector<float> audio;
    std::vector<std::uint64_t> atom; // 8-byte aligned storage for an atom sequence
};

// Returns the exit status, so main can report and leave in one statement. The detail follows
// directly after the text, which is why texts that take one end with a blank.
int fail (const char* what, const char* detail = "")
{
    std::fprintf (stderr, "pelvanore_lv2_apply: %s%s\n", what, detail);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    int settleMs = 0;
    std::vector<const char*> positional;

    for (int i = 1; i < argc; ++i)
    {
        // An option given last, with no value behind it, is taken as a positional argument and so
        // counts towards the three expected. A value that doesn't start with a number gives 0,
        // hence no wait.
        if (std::strcmp (argv[i], "--settle-ms") == 0 && i + 1 < argc)
            settleMs = std::atoi (argv[++i]);
        else
            positional.push_back (argv[i]);
    }

    if (positional.size() != 3)
        return fail ("usage: pelvanore_lv2_apply [--settle-ms N] PLUGIN_URI IN_FILE OUT_WAV");

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);

    const LilvPlugin* plugin = findPlugin (world, positional[0]);

    if (plugin == nullptr)
        return fail ("no plug-in ", positional[0]);

    // Zeroed because libsndfile wants the format field to be 0 when it opens an ordinary file for
    // reading; it then fills in the rate and the channels.
    SF_INFO inputInfo {};
    SNDFILE* input = sf_open (positional[1], SFM_READ, &inputInfo);

    if (input == nullptr)
        return fail ("cannot read ", positional[1]);

    //==============================================================================
    HostUridMap uridMap;
    // Needs the input file open already, since the sample rate comes from its header.
    const HostFeatures features (uridMap, blockSize, (float) inputInfo.samplerate);
    // These numbers come from the same map the features are built on, so they can be compared
    // directly with the types the plug-in writes into its atoms.
    const LV2_URID atomSequence = HostUridMap::map (&uridMap, LV2_ATOM__Sequence);
    const LV2_URID atomChunk = HostUridMap::map (&uridMap, LV2_ATOM__Chunk);
    const LV2_URID midiEvent = HostUridMap::map (&uridMap, LV2_MIDI__MidiEvent);

    //==============================================================================
    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);

    const std::uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    // lilv fills one value per port and uses NaN where the plug-in declares no default. The
    // minimum and maximum aren't wanted, hence the null pointers.
    std::vector<float> defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    std::vector<Port> ports (numPorts);
    int numAudioIn = 0, numAudioOut = 0;

    // The index in ports is the LV2 port index. The order of the audio ports in it also decides
    // which file channel each one gets or fills.
    for (std::uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        auto& ours = ports[p];

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            ours.kind = isInput ? PortKind::audioIn : PortKind::audioOut;
            // A whole block long, though the last run call may use only the start of it.
            ours.audio.assign ((std::size_t) blockSize, 0.0f);
            (isInput ? numAudioIn : numAudioOut)++;
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            ours.kind = isInput ? PortKind::controlIn : PortKind::controlOut;
            // A control port without a declared default starts at 0 instead of NaN.
            ours.value = std::isnan (defaults[p]) ? 0.0f : defaults[p];
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            ours.kind = isInput ? PortKind::atomIn : PortKind::atomOut;
            // 65536 bytes make 8192 elements of 8 bytes.
            ours.atom.assign (atomCapacity / sizeof (std::uint64_t), 0);
        }
    }

    lilv_node_free (audioClass);
    lilv_node_free (controlClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);

    LilvInstance* instance = lilv_plugin_instantiate (plugin, inputInfo.samplerate, features.list());

    if (instance == nullptr)
        return fail ("the plug-in refused to be instantiated");

    // LV2 wants the ports connected before the first run. The plug-in keeps these addresses, so
    // from here on neither ports nor the vectors inside it may be resized.
    for (std::uint32_t p = 0; p < numPorts; ++p)
    {
        auto& port = ports[p];
        void* data = nullptr;

        if (! port.audio.empty())
            data = port.audio.data();
        else if (! port.atom.empty())
            data = port.atom.data();
        else if (port.kind == PortKind::controlIn || port.kind == PortKind::controlOut)
            data = &port.value;

        lilv_instance_connect_port (instance, p, data);
    }

    //==============================================================================
    SF_INFO outputInfo {};
    outputInfo.samplerate = inputInfo.samplerate;
    outputInfo.channels = numAudioOut;
    outputInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* output = sf_open (positional[2], SFM_WRITE, &outputInfo);

    if (output == nullptr)
        return fail ("cannot write ", positional[2]);

    lilv_instance_activate (instance);
    // The wait comes after activation and before the first run call, so work the activation sets
    // off has time to finish before any audio passes.
    std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));

    std::vector<float> interleavedIn ((std::size_t) (blockSize * inputInfo.channels));
    // At least one channel's worth, so the buffer isn't empty when the plug-in has no audio
    // outputs.
    std::vector<float> interleavedOut ((std::size_t) (blockSize * std::max (numAudioOut, 1)));
    long long frames = 0, midiEvents = 0, noteOns = 0;
    float inputPeak = 0.0f, outputPeak = 0.0f;

    for (;;)
    {
        // Counts frames, not single samples. A file of 1300 frames gives blocks of 512, 512 and
        // 276, and then a read of 0 ends the loop.
        const auto read = (int) sf_readf_float (input, interleavedIn.data(), blockSize);

        if (read <= 0)
            break;

        int inputIndex = 0;

        for (auto& port : ports)
        {
            if (port.kind == PortKind::audioIn)
            {
                // Clears the whole block first: an input beyond the file's channels stays silent,
                // and a short last block keeps nothing of the block before it.
                std::fill (port.audio.begin(), port.audio.end(), 0.0f);

                if (inputIndex < inputInfo.channels)
                    for (int i = 0; i < read; ++i)
                        port.audio[(std::size_t) i] =
                            interleavedIn[(std::size_t) (i * inputInfo.channels + inputIndex)];

                // Measured on what the port receives, so file channels the plug-in has no input
                // for don't count.
                for (int i = 0; i < read; ++i)
                    inputPeak = std::max (inputPeak, std::abs (port.audio[(std::size_t) i]));

                ++inputIndex;
            }
            else if (port.kind == PortKind::atomIn)
            {
                // An empty sequence, written anew before each run. The size counts only what
                // follows the atom header, here the 8 bytes of unit and pad; unit 0 means that
                // event times are in frames.
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (port.atom.data());
                sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
                sequence->atom.type = atomSequence;
                sequence->body.unit = 0;
                sequence->body.pad = 0;
            }
            else if (port.kind == PortKind::atomOut)
            {
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (port.atom.data());
                // For an output the header first tells the plug-in how much room it has: 65536 - 8
                // = 65528 bytes, typed as a chunk. The plug-in overwrites it with its sequence, so
                // it must be set again before every run.
                sequence->atom.size = (std::uint32_t) (atomCapacity - sizeof (LV2_Atom));
                sequence->atom.type = atomChunk;
            }
        }

        lilv_instance_run (instance, (std::uint32_t) read);

        int outputIndex = 0;

        for (auto& port : ports)
        {
            if (port.kind == PortKind::audioOut)
            {
                for (int i = 0; i < read; ++i)
                {
                    const float sample = port.audio[(std::size_t) i];
                    // Frames lie one after another with their channels side by side: with two
                    // outputs, sample 3 of the second goes to index 3 * 2 + 1 = 7.
                    interleavedOut[(std::size_t) (i * numAudioOut + outputIndex)] = sample;
                    // A NaN or infinite sample turns the peak to infinity, and it stays there
                    // because no later sample is larger. A plain maximum could let a NaN pass
                    // unnoticed.
                    outputPeak = std::isfinite (sample) ? std::max (outputPeak, std::abs (sample)) : INFINITY;
                }

                ++outputIndex;
            }
            else if (port.kind == PortKind::atomOut)
            {
                const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (port.atom.data());

                // Still a chunk when the plug-in wrote no sequence, and then there are no events
                // to walk.
                if (sequence->atom.type != atomSequence)
                    continue;

                LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
                {
                    if (event->body.type != midiEvent)
                        continue;

                    ++midiEvents;
                    const auto* bytes = reinterpret_cast<const std::uint8_t*> (LV2_ATOM_BODY_CONST (&event->body));

                    // The size is checked before the bytes are read. The mask drops the channel,
                    // so 0x93 counts as 0x90 does; a note-on with velocity 0 means note-off in
                    // MIDI and isn't counted.
                    if (event->body.size >= 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] > 0)
                        ++noteOns;
                }
            }
        }

        if (numAudioOut > 0)
            sf_writef_float (output, interleavedOut.data(), read);

        frames += read;
    }

    // The instance is deactivated before it is freed, and freed before the world its plug-in
    // description belongs to. Closing the output completes the WAV file.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    sf_close (output);
    sf_close (input);
    lilv_world_free (world);

    // A peak that met a sample that isn't finite prints as "inf".
    std::printf ("frames=%lld inputs=%d outputs=%d inputPeak=%g outputPeak=%g midiEvents=%lld noteOns=%lld\n", frames,
                 numAudioIn, numAudioOut, (double) inputPeak, (double) outputPeak, midiEvents, noteOns);
    return 0;
}
