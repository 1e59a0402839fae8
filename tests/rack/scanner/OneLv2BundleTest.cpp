// "Scan one file" on an LV2 bundle: a refusal says what failed (the manifest that cannot be read
// and where, the library that is missing, the loader's own reason), a manifest any host reads is
// added (one holding the plug-in's whole description in one long statement, or escaped names and
// empty literals with a language or datatype in a collection), and the manifest the LV2 library
// is handed for a bundle declares only the plug-ins asked for.

#include "rack/PluginCacheReader.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/Lv2Bundles.h"
#include "rack/scanner/Lv2Manifest.h"
#include "rack/scanner/ScannerFixtures.h"
#include "rack/scanner/SinglePluginFile.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* gainBundle = "LV2/Pelvanore Test Gain.lv2";
constexpr const char* gainLibrary = "libPelvanore Test Gain.so";

juce::String gainUri()
{
    return juce::String (fixtures::testPluginUriPrefix) + "Tgan";
}

/** A copy of the test gain effect's bundle under root, changed by the step. */
juce::File copyGain (const juce::File& root, const juce::String& name,
                     const std::function<bool (const juce::File&)>& change)
{
    const auto copy = root.getChildFile (name);
    const bool copied = fixtures::testPluginFolder ("good").getChildFile (gainBundle).copyDirectoryTo (copy);
    return copied && change (copy) ? copy : juce::File();
}
} // namespace

TEST (OneLv2Bundle, AFailedAddSaysWhatFailedAndWhere)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto root = fixtures::makeTemporaryFolder ("pelvanore-one-bundle-");
    const auto cache = root.getChildFile (PluginCache::folderName);

    const auto garbled = copyGain (root, "Garbled.lv2", [] (const juce::File& bundle) {
        const auto manifest = bundle.getChildFile (Lv2Bundles::manifestName);
        auto lines = juce::StringArray::fromLines (manifest.loadFileAsString());
        lines.insert (7, "this is { no turtle");
        return manifest.replaceWithText (lines.joinIntoString ("\n"));
    });
    // An object left out: the Turtle reader would fault on it, so no reader is handed the manifest.
    const auto unfinished = copyGain (root, "Unfinished.lv2", [] (const juce::File& bundle) {
        const auto manifest = bundle.getChildFile (Lv2Bundles::manifestName);
        const auto text = manifest.loadFileAsString();
        const auto binary = text.indexOf ("lv2:binary <");
        return binary > 0
               && manifest.replaceWithText (
                   text.replaceSection (binary, text.indexOf (binary, ">") + 1 - binary, "lv2:binary"));
    });
    const auto missing = copyGain (
        root, "Missing.lv2", [] (const juce::File& bundle) { return bundle.getChildFile (gainLibrary).deleteFile(); });
    // Long enough for the loader to read a header from it.
    const auto corrupt = copyGain (root, "Corrupt.lv2", [] (const juce::File& bundle) {
        return bundle.getChildFile (gainLibrary).replaceWithText (juce::String::repeatedString ("no library ", 200));
    });
    ASSERT_NE (garbled, juce::File());
    ASSERT_NE (unfinished, juce::File());
    ASSERT_NE (missing, juce::File());
    ASSERT_NE (corrupt, juce::File());

    const struct
    {
        const char* what;
        juce::File bundle;
        juce::String refusal; // how the one refusal starts
        juce::String says;    // and what it says
    } cases[] = {
        { "a manifest that cannot be read", garbled, garbled.getFullPathName() + ": its manifest ",
          garbled.getChildFile (Lv2Bundles::manifestName).getFullPathName() + " could not be read (line 8, column " },
        { "a manifest with an object left out", unfinished, unfinished.getFullPathName() + ": its manifest ",
          "an object begins with ';', which begins no term)" },
        { "a library that is missing", missing, gainUri() + ": ",
          "its library " + missing.getChildFile (gainLibrary).getFullPathName() + " is missing" },
        { "a library the loader refuses", corrupt, gainUri() + ": ",
          "its library " + corrupt.getChildFile (gainLibrary).getFullPathName() + " could not be loaded: " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Array<juce::PluginDescription> added;
        juce::StringArray refused;
        EXPECT_EQ (SinglePluginFile::addToCache (c.bundle.getChildFile (Lv2Bundles::manifestName), cache,
                                                 PELVANORE_SCANNER_CHILD, SinglePluginFile::childTimeoutMs, &added,
                                                 &refused),
                   0);
        EXPECT_TRUE (added.isEmpty());
        ASSERT_EQ (refused.size(), 1) << refused.joinIntoString ("\n");
        EXPECT_TRUE (refused[0].startsWith (c.refusal)) << refused[0];
        EXPECT_TRUE (refused[0].contains (c.says)) << refused[0];
    }

    // The loader's own reason, as it gives it.
    juce::StringArray refused;
    SinglePluginFile::addToCache (corrupt, cache, PELVANORE_SCANNER_CHILD, SinglePluginFile::childTimeoutMs, nullptr,
                                  &refused);
    EXPECT_TRUE (refused.joinIntoString ("\n").contains ("invalid ELF header")) << refused.joinIntoString ("\n");

    ModuleList list;
    PluginCacheReader::readFolder (cache, list);
    EXPECT_EQ (list.getNumTypes(), 0);
    root.deleteRecursively();
}

TEST (OneLv2Bundle, AManifestAnyHostReadsIsAdded)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto root = fixtures::makeTemporaryFolder ("pelvanore-one-bundle-");

    // The description merged into the manifest, as LV2 allows, its plug-in's statement padded to
    // some 43 KB with comments full of punctuation.
    const auto merged = copyGain (root, "Merged.lv2", [] (const juce::File& bundle) {
        const auto manifest = bundle.getChildFile (Lv2Bundles::manifestName);
        const auto description = bundle.getChildFile ("dsp.ttl");
        const juce::String seeAlso = ";\n\trdfs:seeAlso <dsp.ttl> .", anchor = "a lv2:AnalyserPlugin , doap:Project ;";
        juce::String padding;

        while (padding.length() < 38000)
            padding << "\n\trdfs:comment \"Note " << padding.length() << ": a, b; [c] (d) e.\"@en ;";

        const auto own = manifest.loadFileAsString(), data = description.loadFileAsString();
        return own.contains (seeAlso) && data.contains (anchor)
               && manifest.replaceWithText (own.replace (seeAlso, " .") + "\n"
                                            + data.replace (anchor, anchor + padding))
               && description.deleteFile();
    });
    // Names escaped and empty literals with a language or datatype, in a collection.
    const auto rare = copyGain (root, "Rare.lv2", [] (const juce::File& bundle) {
        return bundle.getChildFile (Lv2Bundles::manifestName)
            .appendText ("@prefix ex: <http://example.org/> .\n<" + gainUri()
                         + "> rdfs:comment ( ex:a\\~b ex:a\\,b ex:a\\;b ex:a\\!b \"\"@en \"\"^^xsd:string ) .\n");
    });
    ASSERT_NE (merged, juce::File());
    ASSERT_NE (rare, juce::File());
    EXPECT_GT (merged.getChildFile (Lv2Bundles::manifestName).getSize(), 43000);

    for (const auto& bundle : { merged, rare })
    {
        SCOPED_TRACE (bundle.getFileName());
        const auto cache =
            root.getChildFile (bundle.getFileNameWithoutExtension()).getChildFile (PluginCache::folderName);
        juce::Array<juce::PluginDescription> added;
        juce::StringArray refused;
        EXPECT_EQ (SinglePluginFile::addToCache (bundle.getChildFile (Lv2Bundles::manifestName), cache,
                                                 PELVANORE_SCANNER_CHILD, SinglePluginFile::childTimeoutMs, &added,
                                                 &refused),
                   1);
        EXPECT_TRUE (refused.isEmpty()) << refused.joinIntoString ("\n");
        ASSERT_EQ (added.size(), 1);
        EXPECT_EQ (added[0].name, fixtures::namesakeName);
    }

    root.deleteRecursively();
}

TEST (OneLv2Bundle, TheManifestHandedOnDeclaresOnlyThePluginsAskedForAndWhatAppliesToThem)
{
    const auto bundle = fixtures::testPluginFolder ("good").getChildFile (gainBundle);
    const auto all = Lv2Manifest::withPluginsOnly (bundle, { gainUri() });
    const auto none = Lv2Manifest::withPluginsOnly (bundle, { "urn:pelvanore:none" });
    const auto library = "<file://" + bundle.getChildFile (gainLibrary).getFullPathName().replace (" ", "%20") + ">";

    // The plug-in with its library, which the copy names where it lies, and its presets.
    EXPECT_TRUE (all.contains ("<" + gainUri()
                               + "> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> "
                                 "<http://lv2plug.in/ns/lv2core#Plugin> ."))
        << all;
    EXPECT_TRUE (all.contains ("<http://lv2plug.in/ns/lv2core#binary> " + library)) << all;
    EXPECT_TRUE (all.contains ("<http://lv2plug.in/ns/lv2core#appliesTo> <" + gainUri() + ">")) << all;

    // Left out: neither the plug-in nor its presets.
    EXPECT_FALSE (none.contains (gainUri())) << none;

    // A manifest that cannot be read gives nothing to hand on, and says where it failed.
    EXPECT_EQ (Lv2Manifest::findReadProblem (bundle), "");
    EXPECT_TRUE (Lv2Manifest::withPluginsOnly (bundle.getParentDirectory(), { gainUri() }).isEmpty());
    EXPECT_TRUE (Lv2Manifest::findReadProblem (bundle.getParentDirectory()).startsWith ("it has no manifest "));
}
