// A small host on lilv (and a minimal VST3 loader) that does, step by step, what hosts do with a
// plug-in and their own signal handling, in the order its arguments give, and then crashes where a
// step tells it to. The host's own signal handling (HostSignals):
//  - "own-handler": a crash handler of its own for SIGSEGV and SIGABRT, as a host with its own
//    crash reporting has: it prints "host's handler" and ends the process with status 42;
//    "altstack-handler": the same on a signal stack the main thread is given (SA_ONSTACK), as a
//    crash reporter that catches stack overflows has; "recovering-handler": one that jumps back to
//    where the host called the code that crashed, printing "host's handler" (and ends with 42 when
//    nothing is to be gone back to); "one-shot-handler": the same, reset by the kernel as it runs
//    (SA_RESETHAND);
//  - "chained-handler": a handler for SIGSEGV and SIGABRT of another library's, which prints
//    "chained handler" and hands the signal on to the action it found there;
//  - "probe-handler": a runtime's SIGSEGV handler for memory probes (SA_NODEFER, SIGUSR1 in its
//    mask), which jumps back with longjmp(); "probe" then probes a page it may not read three
//    times and prints how many probes came back, whether SIGSEGV and SIGUSR1 were blocked inside
//    the handler, and after the probes;
//  - "restart-handler": a SIGABRT handler that returns (SA_RESTART); "read-while-killed" reads a
//    pipe while another process sends SIGABRT, and prints "read went on" or "read interrupted";
//  - "ignore-abort", "ignore-segv": SIGABRT or SIGSEGV ignored; "kill-abort" sends SIGABRT to the
//    process itself, "kill-abort-outside" and "kill-segv-outside" have another process send it,
//    and each prints "survived the signal" once it was sent;
//  - "front": prints the SIGSEGV action in front ("in front: chained handler", "host's handler",
//    "system's action", "ignored", or "another handler": the plug-in's);
//  - "hold-loader-list": a thread of the host's holds the dynamic loader's list (inside a
//    dl_iterate_phdr() callback) from now on; "hold-loader-lock": a thread of the host's loads
//    libpelvanore_waiting_host_module.so, whose constructor holds the loader's lock from now on;
//    either ends the host with status 3 when it is still there 20 s later;
//  - "crash-host": crashes in a function of its own, on its main thread, with no frame of the
//    plug-in on the stack; "abort-host": calls abort() there; "crash-host-recovered": crashes
//    there where a recovering handler can jump back to, and prints "recovered" when it did;
//    "overflow-host", "overflow-host-thread": recurses without end in a function of its own, on its
//    main thread or on a thread of its own with a signal stack of its own.
// The plug-in's instances:
//  - "make": instantiates the plug-in (lilv loads its library for the first instance), and runs one
//    block of silence through it; it prints "instantiated N" (the number of instances open);
//  - "make-map", "make-map-library": likewise, with a URID map of the host's that crashes the
//    first time the plug-in calls it once the plug-in's crash handler is in place (the plug-in's
//    frames below the host's): by dereferencing a null pointer itself, or by handing one to the C
//    library;
//  - "load-late-module": loads a module of its own (libpelvanore_late_host_module.so, beside the
//    host); "make-late-map": loads it when it is not loaded, and instantiates the plug-in with the
//    module's URID map, which crashes; "crash-late-module": the host calls that map itself;
//  - "free", "free-first": frees the newest instance, or the oldest (lilv unloads the library with
//    the last one) and prints "library kept" when the library is still mapped after its last
//    instance went, else "library unloaded";
//  - "make-vst3", "free-vst3", "free-vst3-first": the same for the VST3 module the option --vst3
//    names (loaded with its first instance, unloaded with its last), printing "vst3 instantiated N",
//    "vst3 library kept" or "vst3 library unloaded";
//  - "crash-plugin": crashes inside the newest instance, by running a block with its first audio
//    input connected to nothing (a host's faulty buffer, which the plug-in reads);
//    "crash-plugin-recovered": the same where a recovering handler can jump back to, printing
//    "recovered" when it did (the instance is then left as it is, never freed).
// And "x-connections" prints how many connections to an X server the process holds ("x
// connections N"): the sockets whose peer is an X server's socket.
// It prints "crashing" just before a crash, and ends with status 0 when no step crashed.
//
//     pelvanore_crashing_host BUNDLE_FOLDER PLUGIN_URI [--vst3 MODULE] STEP...

#include "HostSignals.h"
#include "SmallLv2Host.h"
#include "SmallVst3Host.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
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

struct Port
{
    bool audio = false, atom = false, input = false;
    float value = 0.0f;
    std::vector<float> samples;
    std::vector<std::uint64_t> words;
};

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

/** Whether the library at this path (as the loader names it, or as the file it is) is mapped into
    the process. */
bool isMapped (const std::string& path)
{
    char* real = realpath (path.c_str(), nullptr);
    const std::string file = real != nullptr ? real : path;
    std::free (real);
    std::ifstream maps ("/proc/self/maps");
    std::string line;

    while (std::getline (maps, line))
        if (line.size() >= file.size() + 1
            && line.compare (line.size() - file.size() - 1, std::string::npos, " " + file) == 0)
            return true;

    return false;
}

/** How many of the process's descriptors are sockets connected to an X server's socket (named
    ".X11-unix/X" and the display's number, in the file system or the abstract namespace). */
int countXConnections()
{
    int count = 0;
    DIR* folder = opendir ("/proc/self/fd");

    if (folder == nullptr)
        return -1;

    while (const auto* entry = readdir (folder))
    {
        const int descriptor = std::atoi (entry->d_name);

        if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || descriptor == dirfd (folder))
            continue;

        sockaddr_un peer {};
        socklen_t length = sizeof (peer);

        if (getpeername (descriptor, reinterpret_cast<sockaddr*> (&peer), &length) != 0 || peer.sun_family != AF_UNIX)
            continue;

        const auto pathLength =
            length > offsetof (sockaddr_un, sun_path) ? length - offsetof (sockaddr_un, sun_path) : 0;
        const std::string path (peer.sun_path, pathLength);

        if (path.find (".X11-unix/X") != std::string::npos)
            ++count;
    }

    closedir (folder);
    return count;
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
    bool crashed = false; // left as the crash found it: never freed
};

class Host
{
public:
    Host (LilvWorld* w, const LilvPlugin* p, const std::string& moduleFolder, const std::string& vst3Module)
        : world (w),
          plugin (p),
          lateModulePath (moduleFolder + "/libpelvanore_late_host_module.so"),
          vst3 (vst3Module)
    {
        char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr);
        libraryPath = path != nullptr ? path : "";
        lilv_free (path);
        HostSignals::setModuleFolder (moduleFolder);
    }

    bool step (const std::string& name)
    {
        if (HostSignals::isStep (name))
            return HostSignals::run (name);

        if (name == "make" || name == "make-map" || name == "make-map-library" || name == "make-late-map")
        {
            const auto fault = name == "make-map"           ? FaultyUridMap::Fault::nullPointer
                               : name == "make-map-library" ? FaultyUridMap::Fault::nullIntoLibrary
                                                            : FaultyUridMap::Fault::none;
            return make (fault, name == "make-late-map");
        }

        if (name == "x-connections")
        {
            std::printf ("x connections %d\n", countXConnections());
            std::fflush (stdout);
            return true;
        }

        if (name == "load-late-module")
            return loadLateModule();

        if (name == "crash-late-module")
        {
            auto* function = loadLateModule() ? dlsym (lateModule, "pelvanoreLateHostMap") : nullptr;

            if (function == nullptr)
                return refuse ("the late module has no URID map");

            reinterpret_cast<LV2_URID (*) (LV2_URID_Map_Handle, const char*)> (function) (nullptr, "");
            return true;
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
                std::puts (isMapped (libraryPath) ? "library kept" : "library unloaded");

            std::fflush (stdout);
            return true;
        }

        if (name == "make-vst3")
        {
            std::string error;

            if (! vst3.make (error))
                return refuse (error);

            std::printf ("vst3 instantiated %d\n", vst3.numInstances());
            std::fflush (stdout);
            return true;
        }

        if (name == "free-vst3" || name == "free-vst3-first")
        {
            if (! vst3.free (name == "free-vst3-first"))
                return refuse ("no VST3 instance to free");

            if (vst3.numInstances() == 0)
                std::puts (isMapped (vst3.getModulePath()) ? "vst3 library kept" : "vst3 library unloaded");

            std::fflush (stdout);
            return true;
        }

        if (name == "crash-plugin" || name == "crash-plugin-recovered")
        {
            if (instances.empty())
                return refuse ("no instance to crash in");

            std::puts ("crashing");
            std::fflush (stdout);
            auto& crashing = instances.back();
            connect (crashing, true);
            crashing.crashed = true;
            auto run = [] (void* instance) { lilv_instance_run (static_cast<LilvInstance*> (instance), blockSize); };

            if (name == "crash-plugin")
                run (crashing.instance);
            else
                HostSignals::recover (run, crashing.instance);

            return true;
        }

        return refuse ("no such step: " + name);
    }

    ~Host()
    {
        while (! instances.empty() && ! instances.back().crashed)
            step ("free");
    }

    /** Whether an instance was left as its crash found it. */
    bool anyCrashed() const
    {
        for (const auto& i : instances)
            if (i.crashed)
                return true;

        return false;
    }

private:
    LilvWorld* world;
    const LilvPlugin* plugin;
    std::string lateModulePath;
    std::string libraryPath;
    void* lateModule = nullptr;
    std::vector<Instance> instances;
    SmallVst3Host vst3;

    bool loadLateModule()
    {
        if (lateModule == nullptr)
            lateModule = dlopen (lateModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

        return lateModule != nullptr || refuse ("the late module could not be loaded");
    }

    bool make (FaultyUridMap::Fault fault, bool lateMap)
    {
        Instance made;
        made.uris->fault = fault;
        made.uris->hostsAction = HostSignals::hostsSegvAction();
        LV2_URID_Map map { made.uris.get(), FaultyUridMap::mapUri };

        if (lateMap)
        {
            auto* function = loadLateModule() ? dlsym (lateModule, "pelvanoreLateHostMap") : nullptr;

            if (function == nullptr)
                return refuse ("the late module has no URID map");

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
        return fail ("usage: pelvanore_crashing_host BUNDLE_FOLDER PLUGIN_URI [--vst3 MODULE] STEP...");

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = loadBundlePlugin (world, std::string (argv[1]) + "/", argv[2]);

    if (plugin == nullptr)
        return fail ("no such plug-in in the bundle");

    int first = 3;
    std::string vst3Module;

    if (argc > 4 && std::strcmp (argv[3], "--vst3") == 0)
    {
        vst3Module = argv[4];
        first = 5;
    }

    const std::string self = argv[0];
    const auto slash = self.rfind ('/');
    int status = 0;

    {
        Host host (world, plugin, slash == std::string::npos ? "." : self.substr (0, slash), vst3Module);

        for (int i = first; i < argc && status == 0; ++i)
            if (! host.step (argv[i]))
                status = 1;

        // An instance a crash was recovered from may hold what it held when it crashed: the
        // host ends without freeing anything more.
        if (host.anyCrashed())
        {
            std::fflush (stdout);
            _exit (status);
        }
    }

    lilv_world_free (world);
    return status;
}
