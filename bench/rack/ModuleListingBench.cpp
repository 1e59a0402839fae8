// Wall time of the module listing (the renderer's --list-modules text) against the number of MIDI
// machine scripts it lists: 1 000, then 10 000 script entries besides the built-in modules' few.
// The listing must grow linearly with its input; the reference is the same listing's time for
// 1 000 scripts times ten. Counters: "s" (seconds per listing), "entries", and for 10 000 scripts
// "vs10x1000", its time as a ratio to ten times the 1 000-script time (which runs first; keep it
// when filtering). The same pair runs the listing as it was built before, appending to one
// juce::String, whose reallocation to the exact new length made it quadratic ("stringAppend").
//
// Target: vs10x1000 <= 2.

#include "rack/ModuleListing.h"
#include "rack/PluginDisplayName.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int smallCount = 1000;
constexpr int largeCount = 10000;

void fill (ModuleCatalogue& catalogue, int scripts)
{
    for (int i = 0; i < scripts; ++i)
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = "Script " + juce::String (i).paddedLeft ('0', 5);
        d.pluginFormatName = d.category = "MidiMachine";
        d.manufacturerName = "Pelvanore";
        d.version = "1.0";
        d.fileOrIdentifier = "/home/user/.config/Pelvanore/MIDIMachines/" + d.name + ".lua";
        catalogue.getList (ModuleCatalogue::List::midiMachines).addType (d);
    }
}

/** The listing as it was: every field appended to one juce::String. */
juce::String appendToString (const ModuleCatalogue& catalogue)
{
    juce::String text;

    for (int l = 0; l < ModuleCatalogue::numLists; ++l)
        for (const auto& d : catalogue.getList ((ModuleCatalogue::List) l).getTypes())
            text << "  " << pluginDisplayName (d) << "\t" << d.pluginFormatName << "\t" << d.category << "\t"
                 << d.descriptiveName << "\t" << d.manufacturerName << "\t" << d.version << "\t" << d.fileOrIdentifier
                 << "\t" << d.lastFileModTime.toMilliseconds() << "\t" << d.lastInfoUpdateTime.toMilliseconds() << "\t"
                 << d.uniqueId << "\t" << (d.isInstrument ? "instrument" : "-") << "\t" << d.numInputChannels << "/"
                 << d.numOutputChannels << "\t" << (d.hasSharedContainer ? "shared" : "-") << "\n";

    return text;
}

template <typename List>
void listing (benchmark::State& state, List list, double& smallSeconds)
{
    const auto scripts = (int) state.range (0);
    ModuleCatalogue catalogue;
    fill (catalogue, scripts);
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (list (catalogue));
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    const auto perListing = seconds / (double) state.iterations();
    state.counters["s"] = perListing;
    state.counters["entries"] = scripts;

    if (scripts == smallCount)
        smallSeconds = perListing;
    else if (smallSeconds > 0.0)
        state.counters["vs10x1000"] = perListing / (smallSeconds * largeCount / smallCount);
}

double listingSmall = 0.0;
double stringAppendSmall = 0.0;

void moduleListing (benchmark::State& state)
{
    listing (state, ModuleListing::makeText, listingSmall);
}

void stringAppend (benchmark::State& state)
{
    listing (state, appendToString, stringAppendSmall);
}
} // namespace

BENCHMARK (moduleListing)->Arg (smallCount)->Arg (largeCount)->Unit (benchmark::kMillisecond);
BENCHMARK (stringAppend)->Arg (smallCount)->Arg (largeCount)->Unit (benchmark::kMillisecond);
