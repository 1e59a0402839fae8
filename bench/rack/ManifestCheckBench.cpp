// Wall time of the check a bundle's manifest passes before the LV2 library's Turtle reader is
// handed it (TurtleObjectStarts::check), on manifests of the largest size a manifest may have
// (Lv2Manifest::maxManifestBytes, 4 MB), against that reader (serd, as JUCE bundles it) reading the
// same text whole, strictly, as the LV2 library reads a manifest:
//  - "one statement": one plug-in whose description is one statement of 4 MB (some six thousand
//    ports, each with its properties, scale points and a name full of punctuation);
//  - "many statements": the same descriptions cut into plug-ins of twenty ports each;
//  - "past faults": no Turtle, the worst the check meets: short statements that each hold a fault
//    the reader goes on from and then sixty bytes that begin no term, each of which the check asks
//    the reader about, until its budget runs out and it refuses the text.
// Counters: "ms" per reading, "MB" the text's size and, for the check, "vsSerd", its time as a
// ratio to the reader's on the same text, whose benchmark runs first; keep it when filtering.
//
// Target: the check reads a manifest once, in step with the reader, however long its statements:
// well under a second for 4 MB, a few times the reader's own time (it hands the reader one byte at
// a time); past faults no more than its budget, four readings of the text. Measured on one core
// of a loaded machine: 0.23 to 0.39 s for either manifest, vsSerd 2.2 to 2.5 for one statement
// and 2.5 to 3.6 for many; past faults 0.7 to 0.9 s, vsSerd 8 to 11, until it refuses the text.
// The check it replaced read a statement again for each byte that begins no term, and refused
// both manifests after 7 and 9 s ("the statements are too long to be checked").

#include "WallTime.h"
#include "rack/scanner/Lv2Manifest.h"
#include "rack/scanner/TurtleObjectStarts.h"

#include <benchmark/benchmark.h>
#include <serd/serd.h>

#include <map>
#include <string>

namespace
{
std::map<std::string, double> serdMilliseconds;

std::string makePort (int index)
{
    const auto i = std::to_string (index);
    return "[ a lv2:InputPort , lv2:ControlPort ; lv2:index " + i + " ; lv2:symbol \"p" + i + "\" ;\n"
           + "    lv2:name \"Port " + i + "; gain, level [dB] (0-10)\" ; lv2:default 0.5 ; lv2:minimum -1.0e1 ;\n"
           + "    lv2:maximum 10 ; lv2:scalePoint [ rdfs:label \"Off\"@en ; rdf:value 0 ] , [ rdfs:label \"On\" ; "
             "rdf:value 1 ] ]";
}

/** A manifest of plug-ins of portsPerPlugin ports each (0: one plug-in), as large as may be. */
std::string makeManifest (int portsPerPlugin)
{
    std::string text = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                       "@prefix ex: <http://example.org/plugins/> .\n";
    const auto limit = (std::size_t) Lv2Manifest::maxManifestBytes - 1024;
    int plugin = 0, port = 0;

    while (true)
    {
        auto statement = "ex:plugin" + std::to_string (plugin) + " a lv2:Plugin ; lv2:binary <plugin.so> ;\n"
                         + "  doap:name \"Plug-in " + std::to_string (plugin) + "\" ;\n  lv2:port ";

        for (int i = 0; portsPerPlugin == 0 || i < portsPerPlugin; ++i)
        {
            const auto next = (i > 0 ? " ,\n  " : "") + makePort (port);

            if (text.size() + statement.size() + next.size() + 3 > limit)
                break;

            statement += next;
            ++port;
        }

        if (text.size() + statement.size() + 3 > limit)
            return text;

        text += statement + " .\n";
        ++plugin;
    }
}

/** Statements of a fault the reader goes on from (a blank node without its colon) and a literal of
    bytes that begin no term, as many as the largest manifest holds. */
std::string makeFaults()
{
    const auto statement = "<urn:a> <urn:b> ( true_x \"" + std::string (60, ';') + "\" ) .\n";
    std::string text;

    while (text.size() + statement.size() <= (std::size_t) Lv2Manifest::maxManifestBytes)
        text += statement;

    return text;
}

const std::string& manifest (const std::string& name)
{
    static const std::map<std::string, std::string> texts { { "one statement", makeManifest (0) },
                                                            { "many statements", makeManifest (20) },
                                                            { "past faults", makeFaults() } };
    return texts.at (name);
}

SerdStatus quiet (void*, const SerdError*)
{
    return SERD_SUCCESS;
}

void serdReads (benchmark::State& state, const std::string& name)
{
    const auto& text = manifest (name);
    bool whole = true;
    const auto nanoseconds = bench::wallNanoseconds (state, [&] {
        auto* reader = serd_reader_new (SERD_TURTLE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        serd_reader_set_strict (reader, true);
        serd_reader_set_error_sink (reader, quiet, nullptr);
        whole = serd_reader_read_string (reader, (const uint8_t*) text.c_str()) == SERD_SUCCESS && whole;
        serd_reader_free (reader);
    });

    if (! whole && name != "past faults")
        state.SkipWithError ("the reader does not read the manifest whole");

    serdMilliseconds[name] = nanoseconds / 1e6 / (double) state.iterations();
    state.counters["ms"] = serdMilliseconds[name];
    state.counters["MB"] = (double) text.size() / (1024.0 * 1024.0);
}

void checks (benchmark::State& state, const std::string& name)
{
    const auto& text = manifest (name);
    TurtleObjectStarts::Result result;
    const auto nanoseconds = bench::wallNanoseconds (state, [&] { result = TurtleObjectStarts::check (text); });

    if ((result.verdict != TurtleObjectStarts::Verdict::clean) != (name == "past faults"))
        state.SkipWithError (("unexpected: " + TurtleObjectStarts::describe (result, text)).c_str());

    const auto milliseconds = nanoseconds / 1e6 / (double) state.iterations();
    state.counters["ms"] = milliseconds;
    state.counters["MB"] = (double) text.size() / (1024.0 * 1024.0);

    if (serdMilliseconds.count (name) > 0)
        state.counters["vsSerd"] = milliseconds / serdMilliseconds[name];
}
} // namespace

BENCHMARK_CAPTURE (serdReads, OneStatement, std::string ("one statement"))
    ->Unit (benchmark::kMillisecond)
    ->MinTime (1.0);
BENCHMARK_CAPTURE (checks, OneStatement, std::string ("one statement"))->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK_CAPTURE (serdReads, ManyStatements, std::string ("many statements"))
    ->Unit (benchmark::kMillisecond)
    ->MinTime (1.0);
BENCHMARK_CAPTURE (checks, ManyStatements, std::string ("many statements"))
    ->Unit (benchmark::kMillisecond)
    ->MinTime (1.0);
BENCHMARK_CAPTURE (serdReads, PastFaults, std::string ("past faults"))->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK_CAPTURE (checks, PastFaults, std::string ("past faults"))->Unit (benchmark::kMillisecond)->MinTime (1.0);
