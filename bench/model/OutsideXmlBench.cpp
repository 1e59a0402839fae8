// Wall time of reading the largest documents that come from outside, through the program's reader
// of outside XML (model/SafeXml.h, expat underneath), against JUCE's own parser (XmlDocument), which
// read them before, on the same input:
//  - the plug-in cache of 800 plug-ins: each file's text (as JUCE's writer writes a description)
//    read into a plug-in description, as the catalogue reads the cache (PluginCacheReader::parse;
//    the baseline parses with JUCE and reads the description from JUCE's tree);
//  - a patch at the size limit: a hosted plug-in whose state fills the 64 MB a patch may have,
//    written as base-64 text, read from its file as a patch is (SafeXml::parse; the baseline reads
//    the file's text as UserFile does and parses it with JUCE).
// Counters: "ms" per reading and, for the reader, "vsJuce", its time as a ratio to JUCE's parser's
// on the same input, whose benchmark runs first; keep it when filtering.
//
// Target: the reader costs no more than the checks and the parse that read these documents before
// it came, a walk of the text that followed JUCE's parser step by step and then JUCE's parser:
// that path did 2.3 times the work of JUCE's parse alone on a cache file and 3.1 times on a patch
// of a 16 MB state (instructions counted by callgrind), where the reader does 1.8 and 1.7 times;
// in wall time, on a machine under load, vsJuce came to about 2.5 for the cache and 1.5 for the
// patch for either path. JUCE's parser alone is a yardstick, not a target: it checks nothing.

#include "WallTime.h"
#include "model/SafeXml.h"
#include "model/UserFile.h"
#include "rack/PluginCacheReader.h"
#include "rack/hosted/PluginCache.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
constexpr int cachedPlugins = 800;
constexpr double minSeconds = 1.0;

std::map<juce::String, double> juceMilliseconds;

juce::StringArray makeCacheTexts()
{
    juce::StringArray texts;

    for (int i = 0; i < cachedPlugins; ++i)
    {
        juce::PluginDescription d;
        d.name = "Plug-in " + juce::String (i) + (i % 7 == 0 ? " \"Deluxe\" & <Co>" : "");
        d.descriptiveName = d.name + " for guitar and bass";
        d.pluginFormatName = i % 2 == 0 ? "VST3" : "LV2";
        d.category = i % 3 == 0 ? "Reverb" : "Fx";
        d.manufacturerName = juce::String (juce::CharPointer_UTF8 ("Ma\xc3\xaetre Audio"));
        d.version = "1." + juce::String (i % 10);
        d.fileOrIdentifier = "/usr/lib/vst3/Plugin" + juce::String (i) + ".vst3";
        d.uniqueId = i + 1;
        d.isInstrument = i % 2 == 0;
        d.numInputChannels = 2;
        d.numOutputChannels = 2;
        texts.add (d.createXml()->toString());
    }

    return texts;
}

const juce::StringArray& cacheTexts()
{
    static const auto texts = makeCacheTexts();
    return texts;
}

/** A patch whose instrument state fills the size limit, removed at exit. */
struct LargestPatch
{
    LargestPatch()
    {
        juce::XmlElement patch ("patch");
        patch.createNewChildElement ("instrument-64")->setAttribute ("value", "Grand Sampler (VST3)");

        // Base-64 text is four bytes for every three of the state.
        juce::MemoryBlock state ((size_t) (SafeXml::maxDocumentBytes / 4 * 3 - 4096), false);
        juce::Random random (1);
        random.fillBitsRandomly (state.getData(), state.getSize());
        patch.createNewChildElement ("instrument-state-64")->setAttribute ("value", state.toBase64Encoding());

        for (const auto* control : { "noise-gate", "polyphony", "legato", "master-gain" })
            patch.createNewChildElement (control)->setAttribute ("value", 1);

        patch.writeTo (file);
    }

    ~LargestPatch() { file.deleteFile(); }

    juce::File file = juce::File::createTempFile (".opatch");
};

const juce::File& largestPatch()
{
    static const LargestPatch patch;
    return patch.file;
}

/** Runs the reading once per iteration, reports its mean wall time in ms and, for the reader, its
    ratio to JUCE's parser on the same case. */
template <typename Reading>
void timeReading (benchmark::State& state, const juce::String& caseName, bool isJuce, Reading&& reading)
{
    const auto ms = bench::wallNanoseconds (state, reading) / 1.0e6 / (double) state.iterations();
    state.counters["ms"] = ms;

    if (isJuce)
        juceMilliseconds[caseName] = ms;
    else if (juceMilliseconds.count (caseName) > 0)
        state.counters["vsJuce"] = ms / juceMilliseconds[caseName];
}

void BM_PluginCacheJuce (benchmark::State& state)
{
    timeReading (state, "cache", true, [] {
        for (const auto& text : cacheTexts())
        {
            juce::PluginDescription description;

            // The same work on the description as the reader does.
            if (const auto xml = juce::XmlDocument (text).getDocumentElement();
                xml != nullptr && description.loadFromXml (*xml))
                benchmark::DoNotOptimize (PluginCache::decodeTexts (description));
        }
    });
}

void BM_PluginCache (benchmark::State& state)
{
    timeReading (state, "cache", false, [] {
        for (const auto& text : cacheTexts())
            benchmark::DoNotOptimize (PluginCacheReader::parse (text));
    });
}

void BM_LargestPatchJuce (benchmark::State& state)
{
    const auto& file = largestPatch();

    timeReading (state, "patch", true, [&file] {
        juce::String text, problem;

        if (UserFile::readText (file, SafeXml::maxDocumentBytes, text, problem))
            benchmark::DoNotOptimize (juce::XmlDocument (text).getDocumentElement());
    });
}

void BM_LargestPatch (benchmark::State& state)
{
    const auto& file = largestPatch();

    timeReading (state, "patch", false, [&file] {
        juce::String problem;
        benchmark::DoNotOptimize (SafeXml::parse (file, problem));
    });
}
} // namespace

BENCHMARK (BM_PluginCacheJuce)->Unit (benchmark::kMillisecond)->MinTime (minSeconds);
BENCHMARK (BM_PluginCache)->Unit (benchmark::kMillisecond)->MinTime (minSeconds);
BENCHMARK (BM_LargestPatchJuce)->Unit (benchmark::kMillisecond)->MinTime (minSeconds);
BENCHMARK (BM_LargestPatch)->Unit (benchmark::kMillisecond)->MinTime (minSeconds);
