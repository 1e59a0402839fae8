// Wall time of restoring and of saving a patch whose fourteen slots all hold built-in modules,
// through the whole plug-in (made and started as a host starts it, prepared at 44.1 kHz for
// 512-sample blocks, in a temporary home): the restore makes, prepares and installs every module
// and applies the controls and the tuning; the save writes every slot's name and state and makes
// the document. The baseline restores the empty patch: controls, tuning and recogniser alone.
// Counters: "ms" per operation, "vsTarget" (the ratio to the target) and, for the full restore,
// "vsEmpty", its time as a ratio to the baseline, which runs first; keep it when filtering.
//
// Targets: a full restore takes at most 100 ms, a save at most 20 ms (vsTarget <= 1).

#include "WallTime.h"
#include "engine/CorvellaInterface.h"
#include "shell/MCPlugin.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr double restoreTargetMs = 100.0;
constexpr double saveTargetMs = 20.0;

double emptyRestoreMs = 0.0;

const char* const fullRack =
    "<patch>"
    "<midimachine1 value=\"Sustain\"/><midimachine1-state value=\"8.Jb8n7....7C\"/>"
    "<midimachine2 value=\"Transposer\"/><midimachine2-state value=\"20....P+....7C................\"/>"
    "<midimachine3 value=\"Arpeggiator\"/><midimachine3-state value=\"24.L5ht9....3ilYlwOHEtt9....9C...3O\"/>"
    "<midimachine4 value=\"Bassline\"/>"
    "<tool value=\"Chord Wheel\"/><tool-state value=\"8.L5hN9......\"/>"
    "<instrument-64 value=\"MDA Piano\"/>"
    "<instrument-effect-64 value=\"Flanger\"/><instrument-effect-state-64 value=\"16....f+....7C...vOWOJ79.\"/>"
    "<stomp-effect-64 value=\"VS9 Screamer\"/><stomp-effect-state-64 value=\"8.....+....9C\"/>"
    "<amp-64 value=\"Tube Amp\"/><amp-state-64 value=\"16.ov0S+....7C...vOb8nP9.\"/>"
    "<amp-effect-64 value=\"Chorus\"/><amp-effect-state-64 value=\"16....f+....7SyLyjOHEt99.\"/>"
    "<amp-cabinet value=\"Cabinet 1 (1_1801053456648607582)\"/>"
    "<master-effect-64 value=\"Delay\"/><master-effect-state-64 value=\"20....f+....7iBWOpO.....zLyL4C\"/>"
    "<reverb-cabinet value=\"Cabinet 1 (1_1801053456648607582)\"/>"
    "<reverb value=\"Reverb\"/><reverb-state value=\"13.kQqpdC5ixDhQJb8n9.\"/>"
    "<instrument-gain value=\"0.8\"/><legato value=\"40\"/><tuning-bass value=\"33825\"/>"
    "</patch>";

/** One started plug-in in a temporary home for the whole run (made on first use). */
struct PluginUnderTest
{
    PluginUnderTest()
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

        plugin = MCPlugin::create (juce::AudioProcessor::wrapperType_VST3);
        plugin->prepareToPlay (44100.0, 512);

        while (plugin->isTimerRunning())
            plugin->timerCallback();
    }

    ~PluginUnderTest()
    {
        plugin->releaseResources();
        plugin.reset();
        home.deleteRecursively();
    }

    CorvellaInterface& controller() { return *plugin->getController(); }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File home { juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("pelvanore-patch-bench-", "", false) };
    std::unique_ptr<MCPlugin> plugin;
};

PluginUnderTest& getPlugin()
{
    static PluginUnderTest plugin;
    return plugin;
}

/** Runs the operation once per iteration and reports its mean wall time in ms. */
template <typename Operation>
double measure (benchmark::State& state, Operation&& operation)
{
    const auto ms = bench::wallNanoseconds (state, operation) / 1.0e6 / (double) state.iterations();
    state.counters["ms"] = ms;
    return ms;
}

bool restore (const juce::String& text)
{
    const auto document = juce::parseXML (text);
    juce::String errorText;
    return getPlugin().controller().restorePatchState (*document, errorText) && errorText.isEmpty();
}

void BM_RestoreEmptyPatch (benchmark::State& state)
{
    emptyRestoreMs = measure (state, [] { benchmark::DoNotOptimize (restore ("<patch/>")); });
}

void BM_RestoreFullRack (benchmark::State& state)
{
    if (! restore (fullRack))
    {
        state.SkipWithError ("a module of the rack did not load");
        return;
    }

    const auto ms = measure (state, [] { benchmark::DoNotOptimize (restore (fullRack)); });
    state.counters["vsTarget"] = ms / restoreTargetMs;

    if (emptyRestoreMs > 0.0)
        state.counters["vsEmpty"] = ms / emptyRestoreMs;
}

void BM_SaveFullRack (benchmark::State& state)
{
    restore (fullRack);
    const auto ms = measure (state, [] { benchmark::DoNotOptimize (getPlugin().controller().createPatchXml()); });
    state.counters["vsTarget"] = ms / saveTargetMs;
}
} // namespace

BENCHMARK (BM_RestoreEmptyPatch)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (BM_RestoreFullRack)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (BM_SaveFullRack)->Unit (benchmark::kMillisecond)->MinTime (0.5);
