// Wall time of the safe plug-in scan per plug-in, over the project's good test plug-ins (a stereo
// gain effect, a mono effect and a MIDI sine instrument, each as VST3 and LV2): the scanner screens
// them and starts the scanner's child program for them, as the plug-in browser's safe scan starts
// the standalone edition. The baseline examines the same screened entries in this process, one
// after another (what a child does, without starting it). Counters: "s_per_plugin" (seconds per
// plug-in scanned) and, for the safe scan, "vsInProcess", its time as a ratio to the baseline's,
// which runs first; keep it when filtering.
//
// Target: a safe scan takes at most 2 s per test plug-in (s_per_plugin <= 2).
//
// Needs the test plug-ins and the scanner's child program, built with the tests
// (PELVANORE_TEST_PLUGINS, PELVANORE_SCANNER_CHILD).

#if defined(PELVANORE_TEST_PLUGINS) && defined(PELVANORE_SCANNER_CHILD)

 #include "rack/scanner/PluginExaminer.h"
 #include "rack/scanner/ScannerFixtures.h"

 #include <benchmark/benchmark.h>

 #include <algorithm>
 #include <chrono>

namespace
{
double inProcessSecondsPerPlugin = 0.0;

struct ScanFolder
{
    ScanFolder()
        : root (juce::File::createTempFile ("pelvanore-scan-bench")),
          cache (root.getChildFile (PluginCache::folderName))
    {
        root.createDirectory();
    }

    ~ScanFolder() { root.deleteRecursively(); }

    juce::File root;
    juce::File cache;
};

juce::FileSearchPath testSearchPath()
{
    juce::FileSearchPath path;

    for (const auto& folder : fixtures::testPluginFolders ({ "good" }))
        path.add (juce::File (folder));

    return path;
}

void examinedInProcess (benchmark::State& state)
{
    static juce::ScopedJuceInitialiser_GUI gui;
    double seconds = 0.0;
    int plugins = 0;

    for (auto _ : state)
    {
        ScanFolder folder;
        folder.cache.createDirectory();
        const auto start = std::chrono::steady_clock::now();

        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        auto list = PluginScreening::screen (formats, testSearchPath());
        list.erase (std::remove_if (list.begin(), list.end(),
                                    [] (const auto& entry) { return ! fixtures::isTestPlugin (entry.identifier); }),
                    list.end());

        for (const auto& entry : list)
            PluginExaminer::examine (entry, folder.cache, formats);

        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        plugins += (int) list.size();
    }

    if (plugins == 0)
    {
        state.SkipWithError ("no test plug-in found");
        return;
    }

    inProcessSecondsPerPlugin = seconds / plugins;
    state.counters["s_per_plugin"] = inProcessSecondsPerPlugin;
}

void safeScan (benchmark::State& state)
{
    static juce::ScopedJuceInitialiser_GUI gui;
    double seconds = 0.0;
    int plugins = 0;

    for (auto _ : state)
    {
        ScanFolder folder;
        const auto start = std::chrono::steady_clock::now();

        PluginScanner scanner (fixtures::testScanOptions (folder.cache, { "good" }));

        if (scanner.startScan (PELVANORE_SCANNER_CHILD).isNotEmpty())
        {
            state.SkipWithError ("the scanner's child program does not answer");
            return;
        }

        fixtures::runScan (scanner);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        if (scanner.getOutcome() != PluginScanner::Outcome::complete)
        {
            state.SkipWithError ("the scan did not complete");
            return;
        }

        plugins += folder.cache.getNumberOfChildFiles (juce::File::findFiles, "VST3_*.txt")
                   + folder.cache.getNumberOfChildFiles (juce::File::findFiles, "LV2_*.txt");
    }

    if (plugins == 0)
    {
        state.SkipWithError ("no test plug-in found");
        return;
    }

    state.counters["s_per_plugin"] = seconds / plugins;

    if (inProcessSecondsPerPlugin > 0.0)
        state.counters["vsInProcess"] = seconds / plugins / inProcessSecondsPerPlugin;
}
} // namespace

BENCHMARK (examinedInProcess)
    ->Name ("HostedScan/InProcess")
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK (safeScan)->Name ("HostedScan/Safe")->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();

#endif
