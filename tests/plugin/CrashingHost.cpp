// A small LV2 host on lilv that does, step by step, what hosts do with a plug-in and their own
// crash handlers, in the order its arguments give, and then crashes where a step tells it to:
//  - "own-handler": installs a crash handler of its own for SIGSEGV and SIGABRT, as a host with its
//    own crash reporting does: it prints "host's handler" and ends the process with status 42;
//  - "chained-handler": installs a handler for SIGSEGV and SIGABRT of another library's, which
//    prints "chained handler" and hands the signal on to the action it found there;
//  - "make": instantiates the plug-in (lilv loads its library for the first instance), and runs one
//    block of silence through it; it prints "instantiated N" (the number of instances open);
//  - "make-map", "make-map-library": likewise, with a URID map of the host's that crashes the
//    first time the plug-in calls it once the plug-in's crash handler is in place (the plug-in's
//    frames below the host's): by dereferencing a null pointer itself, or by handing one to the C
//    library;
//  - "make-late-map": loads a module of its own (libpelvanore_late_host_module.so, beside the
//    host) and instantiates the plug-in with the module's URID map, which crashes;
//  - "free", "free-first": frees the newest instance, or the oldest (lilv unloads the library with
//    the last one) and prints
//    "library kept" when the library is still mapped after its last instance went, else
//    "library unloaded";
//  - "crash-host": crashes in a function of its own, on its main thread, with no frame of the
//    plug-in on the stack; "abort-host": calls abort() there;
//  - "crash-plugin": crashes inside the newest instance, by running a block with its first audio
//    input connected to nothing (a host's faulty buffer, which the plug-in reads).
// It prints "crashing" just before a crash, and ends with status 0 when no step crashed.
//
//     pelvanore_crashing_host BUNDLE_FOLDER PLUGIN_URI STEP...

#include "SmallLv2Host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr std::uint32_t blockSize = 256;
constexpr double sampleRate = 48000.0;
constexpr std::size_t atomWords = 8192; // 64 KiB of 8-byte aligned atom space a port
constexpr int ownHandlerStatus = 42;
constexpr int handledSignals[] = { SIGSEGV, SIGABRT };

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

void say (const char* text)
{
    const auto written = write (STDOUT_FILENO, text, std::strlen (text));
    (void) written;
}

void ownCrashHandler (int, siginfo_t*, void*)
{
    say ("host's handler\n");
    _exit (ownHandlerStatus);
}

/** What the other library's handler found, per handled signal. */
struct sigaction chainedFound[2];

void chainedHandler (int signal, siginfo_t* info, void* context)
{
    say ("chained handler\n");
    const auto& found = chainedFound[signal == SIGSEGV ? 0 : 1];

    if ((found.sa_flags & SA_SIGINFO) != 0 && found.sa_sigaction != nullptr)
    {
        found.sa_sigaction (signal, info, context);
        return;
    }

    if (found.sa_handler != SIG_DFL && found.sa_handler != SIG_IGN && found.sa_handler != nullptr)
    {
        found.sa_handler (signal);
        return;
    }

    // The system's action: a fault comes again once this returns; abort() raises again.
    ::signal (signal, SIG_DFL);

    if (signal == SIGABRT)
        ::raise (signal);
}

void installHandler (void (*handler) (int, siginfo_t*, void*), struct sigaction* found)
{
    for (std::size_t i = 0; i < 2; ++i)
    {
        struct sigaction action = {};
        action.sa_sigaction = handler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset (&action.sa_mask);
        sigaction (handledSignals[i], &action, found != nullptr ? &found[i] : nullptr);
    }
}

/** The host's URID map, which goes wrong when told to, once the plug-in has put its crash handler
    in place. */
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
    struct sigaction hostsAction = {}; // the SIGSEGV action the host's own steps left

    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<FaultyUridMap*> (handle);

        if (self.fault != Fault::none && self.pluginHandlerInstalled())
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
        return now.sa_sigaction != hostsAction.sa_sigaction || now.sa_flags != hostsAction.sa_flags;
    }
};

/** Whether a library of this file name is mapped into the process. */
bool isMapped (const std::string& fileName)
{
    std::ifstream maps ("/proc/self/maps");
    std::string line;

    while (std::getline (maps, line))
        if (line.size() >= fileName.size() + 1
            && line.compare (line.size() - fileName.size() - 1, std::string::npos, "/" + fileName) == 0)
            return true;

    return false;
}

int fail (const char* what)
{
    std::fprintf (stderr, "pelvanore_crashing_host: %s\n", what);
    return 1;
}

bool refuse (const std::string& what)
{
    fail (what.c_str());
    return false;
}

/** One instance with its ports and the features it was made with. */
struct Instance
{
    std::unique_ptr<FaultyUridMap> uris = std::make_unique<FaultyUridMap>();
    std::unique_ptr<HostFeatures> features;
    LilvInstance* instance = nullptr;
    std::vector<Port> ports;
};

class Host
{
public:
    Host (LilvWorld* w, const LilvPlugin* p, const std::string& moduleFolder)
        : world (w),
          plugin (p),
          lateModulePath (moduleFolder + "/libpelvanore_late_host_module.so")
    {
        const char* uri = lilv_node_as_uri (lilv_plugin_get_library_uri (plugin));
        const char* slash = std::strrchr (uri, '/');
        libraryName = slash != nullptr ? slash + 1 : uri;
        sigaction (SIGSEGV, nullptr, &hostsAction);
    }

    bool step (const std::string& name)
    {
        if (name == "own-handler" || name == "chained-handler")
        {
            if (name == "own-handler")
                installHandler (ownCrashHandler, nullptr);
            else
                installHandler (chainedHandler, chainedFound);

            sigaction (SIGSEGV, nullptr, &hostsAction);
            return true;
        }

        if (name == "make" || name == "make-map" || name == "make-map-library" || name == "make-late-map")
        {
            const auto fault = name == "make-map"           ? FaultyUridMap::Fault::nullPointer
                               : name == "make-map-library" ? FaultyUridMap::Fault::nullIntoLibrary
                                                            : FaultyUridMap::Fault::none;
            return make (fault, name == "make-late-map");
        }

        if (name == "free" || name == "free-first")
        {
            if (instances.empty())
                return refuse ("nothing to free");

            const auto freed = name == "free" ? instances.end() - 1 : instances.begin();
            lilv_instance_deactivate (freed->instance);
            lilv_instance_free (freed->instance);
            instances.erase (freed);

            if (instances.empty())
                std::puts (isMapped (libraryName) ? "library kept" : "library unloaded");

            std::fflush (stdout);
            return true;
        }

        if (name == "crash-host" || name == "abort-host")
        {
            std::puts ("crashing");
            std::fflush (stdout);

            if (name == "abort-host")
                std::abort();

            volatile std::uintptr_t nowhere = 0;
            writeThroughABadPointer (reinterpret_cast<volatile int*> (nowhere));
            return true;
        }

        if (name == "crash-plugin")
        {
            if (instances.empty())
                return refuse ("no instance to crash in");

            std::puts ("crashing");
            std::fflush (stdout);
            connect (instances.back(), true);
            lilv_instance_run (instances.back().instance, blockSize);
            return true;
        }

        return refuse ("no such step: " + name);
    }

    ~Host()
    {
        while (! instances.empty())
            step ("free");
    }

private:
    LilvWorld* world;
    const LilvPlugin* plugin;
    std::string lateModulePath;
    std::string libraryName;
    struct sigaction hostsAction = {}; // the SIGSEGV action the host's own steps left
    std::vector<Instance> instances;

    bool make (FaultyUridMap::Fault fault, bool lateMap)
    {
        Instance made;
        made.uris->fault = fault;
        made.uris->hostsAction = hostsAction;
        LV2_URID_Map map { made.uris.get(), FaultyUridMap::mapUri };

        if (lateMap)
        {
            void* module = dlopen (lateModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
            auto* function = module != nullptr ? dlsym (module, "pelvanoreLateHostMap") : nullptr;

            if (function == nullptr)
                return refuse ("the late module could not be loaded");

            map.map = reinterpret_cast<LV2_URID (*) (LV2_URID_Map_Handle, const char*)> (function);
        }

        made.features =
            std::make_unique<HostFeatures> (made.uris->map, (std::int32_t) blockSize, (float) sampleRate, map);
        made.instance = lilv_plugin_instantiate (plugin, sampleRate, made.features->list());

        if (made.instance == nullptr)
            return refuse ("the plug-in refused to be instantiated");

        if (fault != FaultyUridMap::Fault::none || lateMap)
            return refuse ("the plug-in did not call the URID map once its crash handler was in place");

        makePorts (made);
        connect (made, false);
        lilv_instance_activate (made.instance);
        lilv_instance_run (made.instance, blockSize);
        instances.push_back (std::move (made));
        std::printf ("instantiated %d\n", (int) instances.size());
        std::fflush (stdout);
        return true;
    }

    void makePorts (Instance& made)
    {
        LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
        const std::uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        made.ports.resize (numPorts);

        for (std::uint32_t p = 0; p < numPorts; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
            auto& ours = made.ports[p];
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
    }

    void connect (Instance& made, bool firstAudioInputToNothing)
    {
        const LV2_URID atomSequence = HostUridMap::map (&made.uris->map, LV2_ATOM__Sequence);
        const LV2_URID atomChunk = HostUridMap::map (&made.uris->map, LV2_ATOM__Chunk);
        bool firstAudioInput = true;

        for (std::uint32_t p = 0; p < made.ports.size(); ++p)
        {
            auto& port = made.ports[p];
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

            lilv_instance_connect_port (made.instance, p, data);
        }
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return fail ("usage: pelvanore_crashing_host BUNDLE_FOLDER PLUGIN_URI STEP...");

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = loadBundlePlugin (world, std::string (argv[1]) + "/", argv[2]);

    if (plugin == nullptr)
        return fail ("no such plug-in in the bundle");

    const std::string self = argv[0];
    const auto slash = self.rfind ('/');
    int status = 0;

    {
        Host host (world, plugin, slash == std::string::npos ? "." : self.substr (0, slash));

        for (int i = 3; i < argc && status == 0; ++i)
            if (! host.step (argv[i]))
                status = 1;
    }

    lilv_world_free (world);
    return status;
}
