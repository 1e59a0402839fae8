// The hosted plug-ins in the rack: the catalogue lists the cache's plug-ins after the built-in
// entries of each list, in natural name order, by category, and two plug-ins of one name both,
// each made under its own listed name; the factory makes an ExternalProcessor around the project's
// test plug-ins (VST3 and LV2), also before the engine has a rate; the plug-in's parameters and
// state round-trip, also when no block played after the parameter changed, and a VST3 state the
// XML checks refuse is not taken; a prepared module plays blocks of any length without allocating
// anything beyond what the plug-in itself allocates; and the program's own plug-ins are never
// listed or made.

#include "model/XmlStateBlob.h"
#include "rack/BuiltInModules.h"
#include "rack/ModuleCatalogue.h"
#include "rack/ModuleRegistry.h"
#include "rack/PatchSlots.h"
#include "rack/PluginDisplayName.h"
#include "rack/hosted/CountingPluginInstance.h"
#include "rack/hosted/ExternalProcessor.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/Lv2BundleLinks.h"
#include "rack/scanner/PluginExaminer.h"
#include "rack/scanner/PluginScreening.h"
#include "rack/scanner/ScannerFixtures.h"
#include "rack/scanner/SinglePluginFile.h"
#include "support/AllocationGuard.h"
#include "support/NoteFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>

namespace
{
juce::String cacheText (const juce::String& name, const juce::String& category, bool instrument,
                        const juce::String& format = "VST3")
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = format;
    description.category = category;
    description.isInstrument = instrument;
    description.fileOrIdentifier = "/plugins/" + name + ".vst3";
    return PluginCache::makeDescriptionText (description);
}

struct HostedRig
{
    /** The LV2 format knows the plug-ins of lv2Folder (the good test plug-ins' when none). */
    explicit HostedRig (const juce::File& lv2Folder = fixtures::testPluginFolder ("good").getChildFile ("LV2"))
        : folder (fixtures::makeTemporaryFolder ("pelvanore-hosted-"))
    {
        formats.addDefaultFormats();
        context.pluginFormats = &formats;
        context.userFolder = [this] (const juce::String& name) {
            return name == PluginCache::folderName ? folder.getChildFile (name) : juce::File();
        };

        // The LV2 format finds plug-ins in the folders it searched; the VST3 format opens a bundle
        // by its path.
        juce::FileSearchPath path;
        path.add (lv2Folder);
        for (auto* format : formats.getFormats())
            if (format->getName() == "LV2")
                format->searchPathsForPlugins (path, true, false);
    }

    ~HostedRig() { folder.deleteRecursively(); }

    /** The description the format gives of the plug-in of this identifier; an empty one when it
        gives none. */
    juce::PluginDescription describeByIdentifier (const juce::String& formatName, const juce::String& identifier)
    {
        for (auto* format : formats.getFormats())
        {
            juce::OwnedArray<juce::PluginDescription> found;

            if (format->getName() == formatName)
                format->findAllTypesForFile (found, identifier);

            if (! found.isEmpty())
                return *found[0];
        }

        return {};
    }

    /** The description the format gives of a test plug-in. */
    juce::PluginDescription describe (const juce::String& formatName, const juce::String& name)
    {
        for (auto* format : formats.getFormats())
        {
            if (format->getName() != formatName)
                continue;

            const auto identifier =
                formatName == "VST3"
                    ? fixtures::testPluginFolder ("good").getChildFile ("VST3/" + name + ".vst3").getFullPathName()
                    : juce::String (fixtures::testPluginUriPrefix)
                          + (name.endsWith ("Gain")   ? "Tgan"
                             : name.endsWith ("Mono") ? "Tmno"
                                                      : "Tsin");

            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, identifier);
            if (! found.isEmpty())
                return *found[0];
        }

        return {};
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder;
    juce::AudioPluginFormatManager formats;
    ModuleContext context;
};

const char* const hostedFormats[] = { "VST3", "LV2" };

/** The index of the module's parameter with this name (the formats add parameters of their own,
    such as a bypass, and order them as they like); -1 when there is none. */
int parameterIndex (VSTHostProcessor& module, const juce::String& name)
{
    for (int i = 0; i < module.getNumParameters(); ++i)
        if (module.getParameterName (i) == name)
            return i;

    return -1;
}

/** Counts the values a plug-in's parameters report. */
struct ValueReports : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}

    int count = 0;
};

/** Prepares the module when it is not, plays two blocks of ones through it and returns the last
    output sample: the gain it plays at. */
float playedGain (VSTHostProcessor& module)
{
    constexpr int block = 256;

    if (! module.prepared.load())
        module.prepare (48000, block);

    juce::AudioBuffer<float> input (2, block), output (2, block);

    for (int i = 0; i < 2; ++i)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (input.getWritePointer (c), 1.0f, block);

        module.processWrapper (input, output, 0, 48000, nullptr);
    }

    return output.getSample (0, block - 1);
}
} // namespace

TEST (HostedModules, TheCatalogueListsTheCachedPluginsAfterTheBuiltInsByCategoryInNameOrder)
{
    HostedRig rig;
    const auto cache = rig.folder.getChildFile (PluginCache::folderName);
    cache.createDirectory();
    cache.getChildFile ("VST3_a.txt").replaceWithText (cacheText ("Synth 10", "Synth", true));
    cache.getChildFile ("VST3_b.txt").replaceWithText (cacheText ("Synth 2", "Synth", true));
    cache.getChildFile ("VST3_c.txt").replaceWithText (cacheText ("Echo", "Delay", false));
    cache.getChildFile ("LV2_d.txt").replaceWithText (cacheText ("Box", "Cabinet", true, "LV2"));
    cache.getChildFile ("LV2_e.txt").replaceWithText (cacheText ("Box lower", "cabinet", false, "LV2"));
    cache.getChildFile ("VST3_f.txt").replaceWithText (cacheText ("Hall", "Reverb", false));
    cache.getChildFile ("VST3_g.txt").replaceWithText (cacheText ("Arp", "MidiMachine", false));
    cache.getChildFile ("VST3_h.txt").replaceWithText (cacheText ("Module", "Delay", false, "NHX"));

    ModuleCatalogue catalogue;
    catalogue.rebuild (getModuleRegistry(), rig.context);

    const auto namesOf = [&] (ModuleCatalogue::List list) {
        juce::StringArray names;
        for (const auto& description : catalogue.getList (list).getTypes())
            names.add (description.name);
        return names;
    };

    const auto instruments = namesOf (ModuleCatalogue::List::instruments);
    ASSERT_GE (instruments.size(), 2);
    EXPECT_EQ (instruments[instruments.size() - 2], "Synth 2");
    EXPECT_EQ (instruments[instruments.size() - 1], "Synth 10");

    const auto effects = namesOf (ModuleCatalogue::List::effects);
    EXPECT_EQ (effects[effects.size() - 2], "Box lower");
    EXPECT_EQ (effects[effects.size() - 1], "Echo");
    EXPECT_FALSE (effects.contains ("Module"));

    EXPECT_EQ (namesOf (ModuleCatalogue::List::cabinets).strings.getLast(), "Box");
    EXPECT_EQ (namesOf (ModuleCatalogue::List::reverbs).strings.getLast(), "Hall");
    EXPECT_EQ (namesOf (ModuleCatalogue::List::midiMachines).strings.getLast(), "Arp");
}

TEST (HostedModules, TheFactoryWrapsTheTestPluginsAlsoBeforeTheEngineHasARate)
{
    HostedRig rig;
    rig.context.sampleRate = 0; // the host has not prepared the engine yet
    rig.context.blockSize = 0;

    for (const auto* format : hostedFormats)
    {
        const auto description = rig.describe (format, "Pelvanore Test Gain");
        ASSERT_EQ (description.pluginFormatName, format);

        juce::String error;
        auto module = getModuleRegistry().create (description, rig.context, false, error);
        ASSERT_NE (module, nullptr) << format << ": " << error;
        ASSERT_NE (dynamic_cast<ExternalProcessor*> (module.get()), nullptr);
        EXPECT_EQ (module->getName(), "Pelvanore Test Gain");
        EXPECT_GE (parameterIndex (*module, "Gain"), 0) << format;
        EXPECT_FALSE (module->prepared.load());
    }

    juce::PluginDescription unknown;
    unknown.pluginFormatName = "AudioUnit";
    unknown.fileOrIdentifier = "/plugins/x.component";
    juce::String error;
    EXPECT_EQ (getModuleRegistry().create (unknown, rig.context, false, error), nullptr);
    EXPECT_EQ (error, "there is no AudioUnit module \"/plugins/x.component\"");
}

TEST (HostedModules, TheParametersAndTheStateRoundTrip)
{
    HostedRig rig;

    for (const auto* format : hostedFormats)
    {
        const auto description = rig.describe (format, "Pelvanore Test Gain");
        juce::String error;
        auto first = getModuleRegistry().create (description, rig.context, false, error);
        ASSERT_NE (first, nullptr) << error;

        const int gain = parameterIndex (*first, "Gain");
        ASSERT_GE (gain, 0) << format;

        first->setParameter (gain, 0.25);
        first->setParameter (gain, std::nan (""));
        EXPECT_NEAR (first->getParameter (gain), 0.25, 1e-6) << format;
        first->setParameter (gain, 7.0);
        EXPECT_NEAR (first->getParameter (gain), 1.0, 1e-6) << format;
        first->setParameter (gain, 0.25);

        // An LV2 plug-in takes a control value with its next block, as it does in a slot.
        EXPECT_NEAR (playedGain (*first), 0.25f, 1e-4f) << format;

        juce::MemoryBlock state;
        first->getState (state);
        ASSERT_GT (state.getSize(), 0u);

        auto second = getModuleRegistry().create (description, rig.context, true, error);
        ASSERT_NE (second, nullptr) << error;
        second->setState (state.getData(), (int) state.getSize());
        EXPECT_NEAR (playedGain (*second), 0.25f, 1e-4f) << format;
        EXPECT_NEAR (second->getParameter (gain), 0.25, 1e-6) << format;
    }
}

TEST (HostedModules, AVst3StateTheXmlChecksRefuseNeverReachesJucesParser)
{
    // JUCE's VST3 host reads a state as XML with JUCE's parser, which never finishes the first
    // document and overflows its stack on the second: the module keeps the state it has.
    const auto blobOf = [] (const juce::String& text) {
        juce::MemoryOutputStream out;
        out.writeInt ((int) XmlStateBlob::magic);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    const juce::MemoryBlock blobs[] = {
        blobOf ("<VST3PluginState><?pi?>text</VST3PluginState>"),
        blobOf ("<VST3PluginState>" + juce::String::repeatedString ("<a>", 200000)),
    };

    HostedRig rig;
    const auto description = rig.describe ("VST3", "Pelvanore Test Gain");
    juce::String error;
    auto module = getModuleRegistry().create (description, rig.context, false, error);
    ASSERT_NE (module, nullptr) << error;

    const int gain = parameterIndex (*module, "Gain");
    module->setParameter (gain, 0.25);

    for (const auto& blob : blobs)
    {
        module->setState (blob.getData(), (int) blob.getSize());
        EXPECT_NEAR (module->getParameter (gain), 0.25, 1e-6);
    }
}

TEST (HostedModules, APreparedTestPluginPlaysAnyBlockLengthWithoutAllocating)
{
    HostedRig rig;

    for (const auto* format : hostedFormats)
    {
        for (const auto* name : { "Pelvanore Test Gain", "Pelvanore Test Mono", "Pelvanore Test Sine" })
        {
            // The plug-ins' own JUCE client code allocates in some blocks; the module must add
            // nothing to what the instance itself does.
            juce::String error;
            auto made = rig.formats.createPluginInstance (rig.describe (format, name), 48000, 512, error);
            ASSERT_NE (made, nullptr) << format << " " << name << ": " << error;
            auto counting = std::make_unique<fixtures::CountingPluginInstance> (std::move (made));
            auto* instance = counting.get();
            VSTHostProcessor::Ptr module (new ExternalProcessor (std::move (counting)));
            module->prepare (48000, 512);

            TarvexFrame frame;
            frame.notes.reserve (TarvexFrame::maxNotes);
            juce::AudioBuffer<float> input (2, 1024), output (2, 1024);

            float peak = 0.0f;

            for (int i = 0; i < 60; ++i)
            {
                const int length = i < 2 ? 512 : 1 + (i * 97) % 1024;
                input.setSize (2, length, false, false, true);
                output.setSize (2, length, false, false, true);
                juce::FloatVectorOperations::fill (input.getWritePointer (0), 0.5f, length);
                juce::FloatVectorOperations::fill (input.getWritePointer (1), 0.5f, length);

                frame.notes.clear();
                if (i % 20 < 10)
                    frame.notes.push_back (fixtures::note (1, 45, i % 20 == 0 ? 1 : 2));

                if (i < 2)
                {
                    module->processWrapper (input, output, 0, 48000, &frame);
                }
                else
                {
                    SCOPED_TRACE (juce::String (format) + " " + name + " block " + juce::String (length));
                    instance->innerAllocations = 0;
                    AllocationGuard guard;
                    module->processWrapper (input, output, 0, 48000, &frame);
                    EXPECT_EQ (guard.allocations() - instance->innerAllocations, 0)
                        << "the module allocated (the plug-in itself: " << instance->innerAllocations << ")";
                }

                peak = juce::jmax (peak, output.getMagnitude (0, length));
            }

            EXPECT_GT (peak, 0.1f) << format << " " << name;
        }
    }
}

TEST (HostedModules, TwoPluginsOfOneNameAreBothListedAndEachIsMadeUnderItsListedName)
{
    // Two LV2 plug-ins named "Pelvanore Test Gain" (the gain effect, and the mono effect renamed),
    // examined into the cache as a scan does: the first is listed under its name, the second under
    // its name with its URI, and each listed name makes its own plug-in, which a patch then names
    // as it is listed.
    const auto lv2 = fixtures::makeTemporaryFolder ("pelvanore-namesakes-");
    fixtures::makeNamesakeLv2Folder (lv2);
    HostedRig rig (lv2);
    const auto cache = rig.folder.getChildFile (PluginCache::folderName);
    cache.createDirectory();

    const juce::String gainUri = juce::String (fixtures::testPluginUriPrefix) + "Tgan";
    const juce::String monoUri = juce::String (fixtures::testPluginUriPrefix) + "Tmno";

    for (const auto& uri : { gainUri, monoUri })
    {
        const PluginScreening::Entry entry { PluginScreening::makeKey ("LV2", uri), uri };
        EXPECT_EQ (PluginExaminer::examine (entry, cache, rig.formats).numDescriptions, 1) << uri;
    }

    ModuleCatalogue catalogue;
    catalogue.rebuild (getModuleRegistry(), rig.context);

    const juce::String plainName = juce::String (fixtures::namesakeName) + " (LV2)";
    const juce::String nameWithUri = juce::String (fixtures::namesakeName) + " (LV2 " + monoUri + ")";

    // The listed name, the URI of the plug-in made from it, and the name of its parameter.
    const std::tuple<juce::String, juce::String, const char*> expected[] = { { plainName, gainUri, "Gain" },
                                                                             { nameWithUri, monoUri, "Level" } };

    for (const auto& [listedName, uri, parameter] : expected)
    {
        const auto types = catalogue.getList (ModuleCatalogue::List::effects).getTypes();
        const auto* listed = std::find_if (types.begin(), types.end(), [&listedName = listedName] (const auto& type) {
            return pluginDisplayName (type) == listedName;
        });
        ASSERT_NE (listed, types.end()) << listedName;
        EXPECT_EQ (listed->fileOrIdentifier, uri);

        juce::String error;
        auto module = getModuleRegistry().create (*listed, rig.context, false, error);
        ASSERT_NE (module, nullptr) << listedName << ": " << error;
        EXPECT_GE (parameterIndex (*module, parameter), 0) << listedName;
        EXPECT_EQ (PatchSlots::displayNameOf (*module), listedName);
    }

    lv2.deleteRecursively();
}

TEST (HostedModules, APluginAddedFromOneFileOutsideEverySearchedFolderIsMadeFromThatFile)
{
    // "Scan one file" on copies of the test gain effect in a folder no format searches: the
    // catalogue lists each, and the factory makes each, also through formats made afterwards (as a
    // later start, or the renderer, makes them). An LV2 plug-in whose bundle has gone is not made,
    // and the reason says so.
    const auto elsewhere = fixtures::makeTemporaryFolder ("pelvanore-elsewhere-");
    const auto noPlugins = elsewhere.getChildFile ("searched");
    ASSERT_TRUE (noPlugins.createDirectory().wasOk());
    HostedRig rig (noPlugins);
    const auto cache = rig.folder.getChildFile (PluginCache::folderName);
    const auto good = fixtures::testPluginFolder ("good");

    const struct
    {
        const char* format;
        const char* source;
        const char* copy;
        const char* chosen; // inside the copy; empty: the copy itself
    } cases[] = {
        { "LV2", "LV2/Pelvanore Test Gain.lv2", "Copied Gain.lv2", "manifest.ttl" },
        { "VST3", "VST3/Pelvanore Test Gain.vst3", "Copied/Pelvanore Test Gain.vst3", "" }, // named as its module
    };

    for (const auto& c : cases)
    {
        const auto copy = elsewhere.getChildFile (c.copy);
        ASSERT_TRUE (good.getChildFile (c.source).copyDirectoryTo (copy)) << c.format;
        const auto chosen = juce::String (c.chosen).isEmpty() ? copy : copy.getChildFile (c.chosen);
        ASSERT_EQ (SinglePluginFile::addToCache (chosen, cache, PELVANORE_SCANNER_CHILD), 1) << c.format;
    }

    const auto findListed = [] (const ModuleCatalogue& catalogue, const juce::String& format) {
        for (const auto& type : catalogue.getList (ModuleCatalogue::List::effects).getTypes())
            if (type.name == "Pelvanore Test Gain" && type.pluginFormatName == format)
                return std::optional<juce::PluginDescription> (type);

        return std::optional<juce::PluginDescription>();
    };

    // The rig's formats, then formats of their own as a later start makes them.
    for (int start = 0; start < 2; ++start)
    {
        juce::AudioPluginFormatManager later;
        later.addDefaultFormats();
        auto context = rig.context;

        if (start == 1)
            context.pluginFormats = &later;

        ModuleCatalogue catalogue;
        catalogue.rebuild (getModuleRegistry(), context);

        for (const auto& c : cases)
        {
            const auto listed = findListed (catalogue, c.format);
            ASSERT_TRUE (listed.has_value()) << c.format;

            juce::String error;
            auto module = getModuleRegistry().create (*listed, context, false, error);
            ASSERT_NE (module, nullptr) << c.format << " in start " << start << ": " << error;
            EXPECT_GT (playedGain (*module), 0.0f) << c.format;
        }
    }

    // The LV2 bundle gone: a fresh format cannot make the plug-in, and says so.
    elsewhere.getChildFile ("Copied Gain.lv2").deleteRecursively();
    juce::AudioPluginFormatManager afterwards;
    afterwards.addDefaultFormats();
    auto context = rig.context;
    context.pluginFormats = &afterwards;
    ModuleCatalogue catalogue;
    catalogue.rebuild (getModuleRegistry(), context);
    const auto listed = findListed (catalogue, "LV2");
    ASSERT_TRUE (listed.has_value());
    juce::String error;
    EXPECT_EQ (getModuleRegistry().create (*listed, context, false, error), nullptr);
    EXPECT_TRUE (error.endsWith ("(the LV2 bundle it was added from, "
                                 + elsewhere.getChildFile ("Copied Gain.lv2").getFullPathName() + ", is gone)"))
        << error;

    elsewhere.deleteRecursively();
}

TEST (HostedModules, APluginAddedFromOneFileIsMadeFromItsBundleAsTheUserUpdatedIt)
{
    // The bundle of a plug-in added with "Scan one file", updated in place between two starts: its
    // library renamed in a new manifest, a file added. The next start makes the plug-in from the
    // bundle as it is now, and the view the first start used, which nobody holds any more, is gone.
    const auto elsewhere = fixtures::makeTemporaryFolder ("pelvanore-updated-");
    const auto noPlugins = elsewhere.getChildFile ("searched");
    ASSERT_TRUE (noPlugins.createDirectory().wasOk());
    HostedRig rig (noPlugins);
    const auto cache = rig.folder.getChildFile (PluginCache::folderName);
    const auto links = PluginCache::getLinksFolder (cache);
    const auto bundle = elsewhere.getChildFile ("Copied Gain.lv2");
    ASSERT_TRUE (
        fixtures::testPluginFolder ("good").getChildFile ("LV2/Pelvanore Test Gain.lv2").copyDirectoryTo (bundle));
    ASSERT_EQ (SinglePluginFile::addToCache (bundle.getChildFile ("manifest.ttl"), cache, PELVANORE_SCANNER_CHILD), 1);

    const auto makeInANewStart = [&] (juce::String& error) {
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        auto context = rig.context;
        context.pluginFormats = &formats;
        ModuleCatalogue catalogue;
        catalogue.rebuild (getModuleRegistry(), context);

        for (const auto& type : catalogue.getList (ModuleCatalogue::List::effects).getTypes())
            if (type.name == "Pelvanore Test Gain" && type.pluginFormatName == "LV2")
                if (auto module = getModuleRegistry().create (type, context, false, error))
                    return playedGain (*module);

        return 0.0f;
    };

    juce::String error;
    EXPECT_GT (makeInANewStart (error), 0.0f) << error;
    const auto firstViews = links.findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (firstViews.size(), 1);

    // The first start has ended.
    Lv2BundleLinks::release (links);

    const auto manifest = bundle.getChildFile ("manifest.ttl");
    ASSERT_TRUE (
        bundle.getChildFile ("libPelvanore Test Gain.so").moveFileTo (bundle.getChildFile ("libGain Updated.so")));
    ASSERT_TRUE (manifest.replaceWithText (
        manifest.loadFileAsString().replace ("libPelvanore%20Test%20Gain.so", "libGain%20Updated.so")));
    ASSERT_TRUE (bundle.getChildFile ("README").replaceWithText ("updated"));

    error.clear();
    EXPECT_GT (makeInANewStart (error), 0.0f) << error;
    const auto views = links.findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (views.size(), 1);
    EXPECT_NE (views[0], firstViews[0]);
    EXPECT_TRUE (views[0].getChildFile ("Copied Gain.lv2/README").exists());

    Lv2BundleLinks::release (links);
    elsewhere.deleteRecursively();
}

TEST (HostedModules, TheProgramsOwnPluginsInTheCacheAreNeitherListedNorMadeAndAPatchIsToldWhy)
{
    // Cache entries of the program's own plug-ins (an older program wrote them, or a user did):
    // the catalogue lists neither, and a patch naming one is told why; the factory refuses them
    // whatever asks, without loading anything.
    HostedRig rig;
    const auto cache = rig.folder.getChildFile (PluginCache::folderName);
    ASSERT_TRUE (cache.createDirectory().wasOk());

    juce::PluginDescription lv2;
    lv2.name = "Dunmerro";
    lv2.pluginFormatName = "LV2";
    lv2.category = "Analyser";
    lv2.fileOrIdentifier = "https://pelvanore.example/plugins/Dunmerro";

    juce::PluginDescription vst3;
    vst3.name = "Corvella";
    vst3.pluginFormatName = "VST3";
    vst3.category = "Fx";
    vst3.fileOrIdentifier = fixtures::testPluginFolder ("good").getChildFile ("VST3/Corvella.vst3").getFullPathName();

    for (const auto& description : { lv2, vst3 })
        ASSERT_TRUE (PluginCache::writeTextFile (PluginCache::findDescriptionFile (cache, description),
                                                 PluginCache::makeDescriptionText (description)));

    ModuleCatalogue catalogue;
    catalogue.rebuild (getModuleRegistry(), rig.context);

    for (int list = 0; list < ModuleCatalogue::numLists; ++list)
        for (const auto& type : catalogue.getList ((ModuleCatalogue::List) list).getTypes())
            EXPECT_TRUE (PluginScreening::findOwnEdition (type).isEmpty()) << type.name << " is listed";

    for (const auto& description : { lv2, vst3 })
    {
        const auto why = PluginScreening::describeOwnPlugin (description.name);
        EXPECT_EQ (catalogue.getRefusal (pluginDisplayName (description)), why) << description.name;

        juce::String error;
        EXPECT_EQ (getModuleRegistry().create (description, rig.context, false, error), nullptr);
        EXPECT_EQ (error, why);
    }
}

TEST (HostedModules, AParameterSetWhileNoBlockPlaysReachesTheSavedState)
{
    // A hosted plug-in takes its parameters' values with its next block, and its state holds what
    // it played last: a value set from the module's window while no audio device runs (or after
    // the last block) is saved all the same, and the module plays it afterwards. The plug-ins: the
    // test gain effect (whose LV2 edition takes its parameter as a message, and reports it back
    // when it plays) and Debian mda-lv2's MDA Overdrive (a control port, which its state holds).
    struct Plugin
    {
        const char* format;
        const char* name;
        const char* parameter;
    };

    const Plugin plugins[] = { { "VST3", "Pelvanore Test Gain", "Gain" },
                               { "LV2", "Pelvanore Test Gain", "Gain" },
                               { "LV2", "MDA Overdrive", "Drive" } };

    struct Case
    {
        const char* what;
        std::function<void (VSTHostProcessor&)> before, after; // around the parameter's change
    };

    const auto nothing = [] (VSTHostProcessor&) {};
    const auto prepare = [] (VSTHostProcessor& module) { module.prepare (48000, 256); };
    const auto play = [] (VSTHostProcessor& module) { playedGain (module); };

    const Case cases[] = {
        { "never prepared (no audio device)", nothing, nothing },
        { "prepared, no block since", prepare, nothing },
        { "played, then no block since", play, nothing },
        { "played and released (the device stopped)",
          [&] (VSTHostProcessor& module) {
              play (module);
              module.release();
          },
          nothing },
        { "set unprepared, then prepared (the device started)", nothing, prepare },
    };

    HostedRig rig;

    for (const auto& plugin : plugins)
    {
        const auto description = juce::String (plugin.name) == "MDA Overdrive"
                                     ? rig.describeByIdentifier ("LV2", "http://drobilla.net/plugins/mda/Overdrive")
                                     : rig.describe (plugin.format, plugin.name);
        ASSERT_EQ (description.pluginFormatName, plugin.format) << plugin.name << " (mda-lv2 is installed by setup)";

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (plugin.format) + " " + plugin.name + ", " + c.what);
            juce::String error;
            auto first = getModuleRegistry().create (description, rig.context, false, error);
            ASSERT_NE (first, nullptr) << error;
            const int index = parameterIndex (*first, plugin.parameter);
            ASSERT_GE (index, 0);

            c.before (*first);
            first->setParameter (index, 0.25);
            c.after (*first);

            juce::MemoryBlock state;
            first->getState (state);

            // Saved again with nothing changed, the plug-in is not made to take anything (a
            // prepare would make an LV2 plug-in anew and report every value again).
            ValueReports reports;
            auto& instance = dynamic_cast<ExternalProcessor&> (*first).getInstance();
            for (auto* each : instance.getParameters())
                each->addListener (&reports);
            juce::MemoryBlock again;
            first->getState (again);
            for (auto* each : instance.getParameters())
                each->removeListener (&reports);
            EXPECT_EQ (reports.count, 0);
            EXPECT_EQ (again, state);

            auto second = getModuleRegistry().create (description, rig.context, true, error);
            ASSERT_NE (second, nullptr) << error;
            second->setState (state.getData(), (int) state.getSize());
            const auto played = playedGain (*second);
            EXPECT_NEAR (second->getParameter (index), 0.25, 1e-6);

            // The module that saved keeps the value, and plays it.
            EXPECT_NEAR (first->getParameter (index), 0.25, 1e-6);

            if (juce::String (plugin.parameter) == "Gain")
            {
                EXPECT_NEAR (played, 0.25f, 1e-4f);
                EXPECT_NEAR (playedGain (*first), 0.25f, 1e-4f);
            }
        }
    }
}
