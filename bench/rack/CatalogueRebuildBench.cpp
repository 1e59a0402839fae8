// Wall time of a whole catalogue rebuild over a full user folder: 1000 SFZ banks in "SampleBanks",
// 1000 cabinet and 1000 reverb files in the folders the settings name, 100 plug-in cache files in
// "Plugins64" and 20 native module files in "Modules" (copies of the test build's module, when it
// is built), besides every built-in module. The baseline walks the same folders and reads the
// cache files without describing anything: what the file system alone costs. Counters: "s" (seconds
// per rebuild), "entries" (entries listed) and, for the rebuild, "vsWalk", its time as a ratio to
// the baseline's, which runs first; keep it when filtering.
//
// Then the time to load each built-in module as a slot does (made by the factory and prepared at
// 44.1 kHz for 512-sample blocks), one benchmark per module, with "ms" and "vsTarget", its time
// as a ratio to the 5 ms target.
//
// Targets: a rebuild takes at most 0.5 s (s <= 0.5); a built-in module loads in at most 5 ms
// (vsTarget <= 1).

#include "rack/BuiltInModules.h"
#include "rack/ModuleCatalogue.h"
#include "rack/NativeEffectModules.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int filesPerSoundFolder = 1000;
constexpr int cacheFiles = 100;
constexpr int moduleFiles = 20;
constexpr double loadTargetSeconds = 0.005;

double walkSeconds = 0.0;

/** A user folder filled as the file comment says, removed at exit. */
struct FullUserFolder
{
    FullUserFolder()
    {
        root.createDirectory();

        const auto banks = root.getChildFile ("SampleBanks");
        const auto cabinets = root.getChildFile ("cabinets");
        const auto reverbs = root.getChildFile ("reverbs");
        const auto cache = root.getChildFile ("Plugins64");
        const auto modules = root.getChildFile (nativeModulesFolderName);

        for (const auto& folder : { banks, cabinets, reverbs, cache, modules })
            folder.createDirectory();

        for (int i = 0; i < filesPerSoundFolder; ++i)
        {
            const auto name = "Sound " + juce::String (i).paddedLeft ('0', 4);
            banks.getChildFile (name + ".sfz").replaceWithText ("<region> sample=" + name + ".wav\n");
            cabinets.getChildFile (name + ".wav").replaceWithText ("RIFF");
            reverbs.getChildFile (name + ".wav").replaceWithText ("RIFF");
        }

        for (int i = 0; i < cacheFiles; ++i)
        {
            juce::PluginDescription d;
            d.name = "Plug-in " + juce::String (i);
            d.pluginFormatName = "VST3";
            d.category = i % 3 == 0 ? "Reverb" : "Fx";
            d.fileOrIdentifier = "/usr/lib/vst3/Plugin" + juce::String (i) + ".vst3";
            d.uniqueId = i + 1;
            d.isInstrument = i % 2 == 0;
            d.createXml()->writeTo (cache.getChildFile ("VST3_Plugin" + juce::String (i) + ".txt"));
        }

#ifdef PELVANORE_TEST_MODULES_DIR
        const auto module = juce::File (PELVANORE_TEST_MODULES_DIR).getChildFile ("DuzuRazedava.so");
        for (int i = 0; i < moduleFiles; ++i)
            module.copyFileTo (modules.getChildFile ("Module" + juce::String (i) + nativeModuleExtension));
#endif

        context.userFolder = [this] (const juce::String& name) {
            const auto folder = root.getChildFile (name);
            folder.createDirectory();
            return folder;
        };
        context.setting = [this] (const juce::String& key) {
            return key == "cabinets" || key == "reverbs" ? root.getChildFile (key).getFullPathName() : juce::String();
        };
        context.log = [] (const juce::String&) {};
    }

    ~FullUserFolder()
    {
        root.deleteRecursively();
    }

    juce::File root = juce::File::createTempFile ("pelvanore-catalogue-bench");
    ModuleContext context;
};

FullUserFolder& userFolder()
{
    static FullUserFolder folder;
    return folder;
}

void walkFolders (benchmark::State& state)
{
    auto& folder = userFolder();
    double seconds = 0.0;
    int files = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        files = 0;

        for (const auto* name : { "SampleBanks", "cabinets", "reverbs", "Plugins64", nativeModulesFolderName })
        {
            for (const auto& entry :
                 juce::RangedDirectoryIterator (folder.root.getChildFile (name), true, "*", juce::File::findFiles))
            {
                ++files;
                if (juce::String (name) == "Plugins64")
                    benchmark::DoNotOptimize (entry.getFile().loadFileAsString());
            }
        }

        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    walkSeconds = seconds / (double) state.iterations();
    state.counters["s"] = walkSeconds;
    state.counters["entries"] = files;
}

void rebuild (benchmark::State& state)
{
    static juce::ScopedJuceInitialiser_GUI gui;
    auto& folder = userFolder();
    double seconds = 0.0;
    int entries = 0;

    for (auto _ : state)
    {
        ModuleCatalogue catalogue;
        const auto start = std::chrono::steady_clock::now();
        catalogue.rebuild (getModuleRegistry(), folder.context);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        entries = 0;
        for (int l = 0; l < ModuleCatalogue::numLists; ++l)
            entries += catalogue.getList ((ModuleCatalogue::List) l).getNumTypes();
    }

    state.counters["s"] = seconds / (double) state.iterations();
    state.counters["entries"] = entries;

    if (walkSeconds > 0.0)
        state.counters["vsWalk"] = seconds / (double) state.iterations() / walkSeconds;
}

void loadBuiltIn (benchmark::State& state, juce::String name)
{
    static juce::ScopedJuceInitialiser_GUI gui;
    juce::PluginDescription description;
    description.fileOrIdentifier = name;
    ModuleContext context;
    context.sampleRate = 44100;
    context.blockSize = 512;
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        juce::String error;
        auto module = getModuleRegistry().create (description, context, false, error);
        if (module == nullptr)
        {
            state.SkipWithError ("the factory made nothing");
            return;
        }
        module->prepare (context.sampleRate, context.blockSize);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        module = nullptr;
    }

    state.counters["ms"] = 1000.0 * seconds / (double) state.iterations();
    state.counters["vsTarget"] = seconds / (double) state.iterations() / loadTargetSeconds;
}

const int moduleLoadsRegistered = [] {
    for (const auto& module : getModuleRegistry().getBuiltIns())
    {
        const auto name = module.names[0];
        benchmark::RegisterBenchmark (("ModuleLoad/" + name.replaceCharacter (' ', '_')).toRawUTF8(),
                                      [name] (benchmark::State& state) { loadBuiltIn (state, name); })
            ->Unit (benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations (20);
    }
    return 0;
}();
} // namespace

BENCHMARK (walkFolders)
    ->Name ("CatalogueRebuild/WalkOnly")
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK (rebuild)->Name ("CatalogueRebuild/Full")->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
