// A small LV2 host on lilv that instantiates a plug-in (whose crash handler is then installed),
// runs one block of silence through it, and then crashes where it is told to:
//  - "host": in a function of its own, on its main thread, with no frame of the plug-in on the
//    stack, as a host's own code crashes;
//  - "map": in its own URID map, which dereferences a null pointer the first time the plug-in
//    calls it during instantiate once the plug-in's crash handler is in place (the plug-in's
//    frames below the host's on the stack);
//  - "map-library": in the C library, called by its own URID map with a null pointer, likewise;
//  - "plugin": inside the plug-in, by running a block with the first audio input connected to
//    nothing (a host's faulty buffer, which the plug-in reads);
//  - "none": it does not crash, and ends with status 0.
// It prints "instantiated" once the plug-in is made and "crashing" just before the crash. With
// "own-handler" after it, it installs a crash handler of its own for SIGSEGV before it loads the
// plug-in, as a host with its own crash reporting does: that handler prints "host's handler" and
// ends the process with status 70.
//
//     pelvanore_crashing_host BUNDLE_FOLDER PLUGIN_URI host|map|map-library|plugin|none [own-handler]

#include "HostUridMap.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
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

constexpr int ownHandlerStatus = 70;

void ownCrashHandler (int, siginfo_t*, void*)
{
    constexpr char said[] = "host's handler\n";
    const auto written = write (STDOUT_FILENO, said, sizeof (said) - 1);
    (void) written;
    _exit (ownHandlerStatus);
}

/** The host's URID map, which goes wrong once the plug-in has put its crash handler in place. */
struct FaultyUridMap
{
    enum class Fault
    {
        none,
        nullPointer,    // reads through a null pointer itself
        nullIntoLibrary // hands a null pointer to the C library
    };

    HostUridMap map;
    Fault fault = Fault::none;
    bool instantiating = false;
    struct sigaction segmentationActionBefore = {};

    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<FaultyUridMap*> (handle);

        if (self.fault != Fault::none && self.instantiating && self.pluginHandlerInstalled())
        {
            std::puts ("crashing");
            std::fflush (stdout);
            const char* volatile nothing = nullptr;

            if (self.fault == Fault::nullPointer)
                return (LV2_URID) *nothing;

            return (LV2_URID) std::strlen (nothing);
        }

        return HostUridMap::map (&self.map, uri);
    }

    bool pluginHandlerInstalled() const
    {
        struct sigaction now = {};
        sigaction (SIGSEGV, nullptr, &now);
        return now.sa_sigaction != segmentationActionBefore.sa_sigaction
               || now.sa_flags != segmentationActionBefore.sa_flags;
    }
};

int fail (const char* what)
{
    std::fprintf (stderr, "pelvanore_crashing_host: %s\n", what);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 && ! (argc == 5 && std::string (argv[4]) == "own-handler"))
        return fail ("usage: pelvanore_crashing_host BUNDLE_FOLDER PLUGIN_URI host|map|map-library|plugin|none "
                     "[own-handler]");

    const std::string where = argv[3];

    if (where != "host" && where != "map" && where != "map-library" && where != "plugin" && where != "none")
        return fail ("the crash is in the host, its map, the map's library call, the plugin or none");

    if (argc == 5)
    {
        struct sigaction action = {};
        action.sa_sigaction = ownCrashHandler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset (&action.sa_mask);
        sigaction (SIGSEGV, &action, nullptr);
    }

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

    FaultyUridMap faultyMap;
    faultyMap.fault = where == "map"           ? FaultyUridMap::Fault::nullPointer
                      : where == "map-library" ? FaultyUridMap::Fault::nullIntoLibrary
                                               : FaultyUridMap::Fault::none;
    auto& uridMap = faultyMap.map;
    LV2_URID_Map mapData { &faultyMap, FaultyUridMap::mapUri };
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

    sigaction (SIGSEGV, nullptr, &faultyMap.segmentationActionBefore);
    faultyMap.instantiating = true;
    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    faultyMap.instantiating = false;

    if (instance == nullptr)
        return fail ("the plug-in refused to be instantiated");

    if (faultyMap.fault != FaultyUridMap::Fault::none)
        return fail ("the plug-in did not call the URID map once its crash handler was in place");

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
