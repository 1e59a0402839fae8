// A small LV2 host on lilv that instantiates a plug-in (whose crash handler is then installed),
// runs one block of silence through it, and then crashes where it is told to:
//  - "host": in a function of its own, on its main thread, with no frame of the plug-in on the
//    stack, as a host's own code crashes;
//  - "plugin": inside the plug-in, by running a block with the first audio input connected to
//    nothing (a host's faulty buffer, which the plug-in reads);
//  - "none": it does not crash, and ends with status 0.
// It prints "instantiated" once the plug-in is made and "crashing" just before the crash.
//
//     pelvanore_crashing_host BUNDLE_FOLDER PLUGIN_URI host|plugin|none

#include "HostUridMap.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr std::uint32_t blockSize = 256;
constexpr double sampleRate = 48000.0;
constexpr std::size_t atomWords = 8192; // 64 KiB of 8-byte aligned atom space a port

struct Port
{
    bool audio = false, atom = false, input = false;
    float value = 0.0f;
    std::vector<float> samples;
    std::vector<std::uint64_t> words;
};

/** The host's own faulty code: a write through a pointer it computed wrongly. */
__attribute__ ((noinline)) void writeThroughABadPointer (volatile int* where)
{
    *where = 1;
}

int fail (const char* what)
{
    std::fprintf (stderr, "pelvanore_crashing_host: %s\n", what);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: pelvanore_crashing_host BUNDLE_FOLDER PLUGIN_URI host|plugin|none");

    const std::string where = argv[3];

    if (where != "host" && where != "plugin" && where != "none")
        return fail ("the crash is in the host, the plugin or none");

    LilvWorld* world = lilv_world_new();
    const std::string bundlePath = std::string (argv[1]) + "/";
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, bundlePath.c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);

    LilvNode* uri = lilv_new_uri (world, argv[2]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);

    if (plugin == nullptr)
        return fail ("no such plug-in in the bundle");

    HostUridMap uridMap;
    LV2_URID_Map mapData { &uridMap, HostUridMap::map };
    LV2_URID_Unmap unmapData { &uridMap, HostUridMap::unmap };
    const LV2_URID atomInt = HostUridMap::map (&uridMap, LV2_ATOM__Int);
    const LV2_URID atomSequence = HostUridMap::map (&uridMap, LV2_ATOM__Sequence);
    const LV2_URID atomChunk = HostUridMap::map (&uridMap, LV2_ATOM__Chunk);
    const std::int32_t minBlock = 1, maxBlock = (std::int32_t) blockSize;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, HostUridMap::map (&uridMap, LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t),
          atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, HostUridMap::map (&uridMap, LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
          atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &mapData };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &unmapData };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    const std::uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    std::vector<Port> ports (numPorts);

    for (std::uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        auto& ours = ports[p];
        ours.input = lilv_port_is_a (plugin, port, inputClass);
        ours.audio = lilv_port_is_a (plugin, port, audioClass);
        ours.atom = lilv_port_is_a (plugin, port, atomClass);
        ours.value = defaults[p] == defaults[p] ? defaults[p] : 0.0f;

        if (ours.audio)
            ours.samples.assign (blockSize, 0.0f);
        else if (ours.atom)
            ours.words.assign (atomWords, 0);
    }

    lilv_node_free (audioClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);

    if (instance == nullptr)
        return fail ("the plug-in refused to be instantiated");

    std::puts ("instantiated");
    std::fflush (stdout);

    const auto connect = [&] (bool firstAudioInputToNothing) {
        bool firstAudioInput = true;

        for (std::uint32_t p = 0; p < numPorts; ++p)
        {
            auto& port = ports[p];
            void* data = &port.value;

            if (port.audio)
            {
                data = firstAudioInputToNothing && port.input && firstAudioInput ? nullptr : port.samples.data();
                firstAudioInput = firstAudioInput && ! port.input;
            }
            else if (port.atom)
            {
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (port.words.data());
                sequence->atom.size = port.input
                                          ? (std::uint32_t) sizeof (LV2_Atom_Sequence_Body)
                                          : (std::uint32_t) (atomWords * sizeof (std::uint64_t) - sizeof (LV2_Atom));
                sequence->atom.type = port.input ? atomSequence : atomChunk;
                sequence->body.unit = 0;
                sequence->body.pad = 0;
                data = sequence;
            }

            lilv_instance_connect_port (instance, p, data);
        }
    };

    connect (false);
    lilv_instance_activate (instance);
    lilv_instance_run (instance, blockSize);

    if (where == "host")
    {
        std::puts ("crashing");
        std::fflush (stdout);
        writeThroughABadPointer (reinterpret_cast<volatile int*> ((std::uintptr_t) argc - 4));
    }
    else if (where == "plugin")
    {
        std::puts ("crashing");
        std::fflush (stdout);
        connect (true);
        lilv_instance_run (instance, blockSize);
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    lilv_world_free (world);
    return 0;
}
