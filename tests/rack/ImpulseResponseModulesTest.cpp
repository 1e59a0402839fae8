// Cabinets and the reverb in the program's module registry: the catalogue lists the six built-in
// cabinets and the reverb, and the factory makes them from "Built-in" identifiers, "Cabinet"
// files and "Reverb" descriptions, passing anything else on to the hosted formats.

#include "effects/convolution/ConvolverEffect.h"
#include "effects/convolution/ReverbEffect.h"
#include "rack/BuiltInModules.h"
#include "rack/ModuleRegistry.h"
#include "support/TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
using Step = ModuleRegistry::CatalogueStep;
using List = ModuleCatalogue::List;

// The format decides how the identifier is read: a prefixed number for "Built-in", a number or a
// file path for "Reverb", a file path for "Cabinet". The name may be left out.
juce::PluginDescription describedIn (const juce::String& format, const juce::String& identifier,
                                     const juce::String& name = {})
{
    juce::PluginDescription d;
    d.pluginFormatName = format;
    d.fileOrIdentifier = identifier;
    d.name = name;
    return d;
}

// Steps add to these lists, so several can run on one target and be checked together.
struct ImpulseResponseLists : public ModuleCatalogue::Target
{
    ModuleList& getList (List list) override { return lists[(size_t) list]; }
    std::array<ModuleList, ModuleCatalogue::numLists> lists;
};

// The tests that create modules use this rate and block size; listing the built-in responses works
// with a default context.
ModuleContext engineContext()
{
    ModuleContext context;
    context.sampleRate = 44100;
    context.blockSize = 512;
    return context;
}
} // namespace

TEST (ImpulseResponseModules, TheCatalogueListsSixCabinetsAndTheReverb)
{
    ImpulseResponseLists lists;
    const auto& registry = getModuleRegistry();
    registry.runCatalogueStep (Step::cabinets, lists, ModuleContext());
    registry.runCatalogueStep (Step::reverb, lists, ModuleContext());

    const auto& cabinets = lists.getList (List::cabinets).getTypes();
    // The loop reads six entries by index, so a wrong size must end the test here.
    ASSERT_EQ (cabinets.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (cabinets[i].name, "Cabinet " + juce::String (i + 1));
        // Names count from 1 and the table from 0. Entry 0 is "Cabinet 1", with the identifier
        // "1_" followed by its id.
        EXPECT_EQ (cabinets[i].fileOrIdentifier, "1_" + juce::String (ConvolverEffect::builtInCabinets[(size_t) i].id));
        EXPECT_EQ (cabinets[i].pluginFormatName, "Built-in");
    }
    // The loop compares the catalogue with the very table it is checked against, so a changed id
    // would pass there. This literal pins the first one, which identifiers kept elsewhere depend
    // on.
    EXPECT_EQ (cabinets[0].fileOrIdentifier, "1_1801053456648607582");

    const auto& reverbs = lists.getList (List::reverbs).getTypes();
    ASSERT_EQ (reverbs.size(), 1);
    EXPECT_EQ (reverbs[0].name, "Reverb");
    // Under the "Reverb" format the id stands alone, without the "1_" that a built-in cabinet
    // carries.
    EXPECT_EQ (reverbs[0].fileOrIdentifier, "2751769258435193524");
    EXPECT_EQ (reverbs[0].pluginFormatName, "Reverb");
}

TEST (ImpulseResponseModules, TheFactoryMakesCabinetsAndReverbsFromTheirDescriptions)
{
    const auto& registry = getModuleRegistry();
    const auto context = engineContext();

    {
        juce::String error;
        const auto made =
            registry.create (describedIn ("Built-in", "1_1801053456648607582", "Cabinet 1"), context, false, error);
        // Null both when nothing was made and when the module is of another class, so one
        // assertion covers the two.
        auto* cabinet = dynamic_cast<ConvolverEffect*> (made.get());
        ASSERT_NE (cabinet, nullptr) << error;
        EXPECT_EQ (cabinet->getName(), "Cabinet 1");
        EXPECT_EQ (cabinet->getCabinetId(), ConvolverEffect::builtInCabinets[0].id);
        // The response and its processor are there as soon as create returns, with no separate
        // load call.
        EXPECT_EQ (cabinet->getImpulse().getNumSamples(), 485);
        EXPECT_NE (cabinet->getProcessor(), nullptr);
    }

    // 100_ names the default reverb whatever the number.
    {
        juce::String error;
        // The same "Built-in" format leads to a different class here: the number before the
        // underscore picks the kind, 1 for a cabinet and 100 for the reverb.
        const auto made = registry.create (describedIn ("Built-in", "100_7"), context, false, error);
        auto* reverb = dynamic_cast<ReverbEffect*> (made.get());
        ASSERT_NE (reverb, nullptr);
        EXPECT_EQ (reverb->getReverbId(), ReverbEffect::defaultReverbId);
    }

    // A reverb whose state follows synthesises nothing; one without a state is the default.
    for (const bool restoring : { true, false })
    {
        juce::String error;
        // Only the restoring flag differs between the two rounds. With it set the response stays
        // at 0 samples until a state arrives; without it all 19456 are made at once.
        const auto made = registry.create (describedIn ("Reverb", "2751769258435193524"), context, restoring, error);
        auto* reverb = dynamic_cast<ReverbEffect*> (made.get());
        ASSERT_NE (reverb, nullptr);
        EXPECT_EQ (reverb->getImpulse().getNumSamples(), restoring ? 0 : 19456);
    }

    // File forms: a missing file still makes the module (a patch keeps its reference), which
    // says why it is silent.
    for (const auto* format : { "Cabinet", "Reverb" })
    {
        juce::String error;
        const auto made = registry.create (describedIn (format, "/no/such/response.wav"), context, false, error);
        // A missing file is not a failure to create: the module exists, and the reason is read
        // from the module through getLoadError.
        ASSERT_NE (made, nullptr) << format;
        EXPECT_TRUE (made->getLoadError().contains ("/no/such/response.wav")) << made->getLoadError();
        juce::PluginDescription description;
        made->fillPluginDescription (description);
        // The description still gives the path it was asked for, so saving it again does not lose
        // the reference.
        EXPECT_EQ (description.fileOrIdentifier, "/no/such/response.wav");
    }
}

TEST (ImpulseResponseModules, IdentifiersThatNameNoResponseGoOnToTheHostedFormats)
{
    const auto& registry = getModuleRegistry();
    // Each breaks the form in its own way: a zero id, a prefix that is neither 1 nor 100, no
    // underscore, or no number before it.
    for (const auto* identifier : { "1_0", "0_5", "1", "abc_1", "_5", "2_5", "" })
    {
        juce::String error;
        EXPECT_EQ (registry.create (describedIn ("Built-in", identifier), engineContext(), false, error), nullptr)
            << identifier;
        // The message names both the format and the identifier, so it tells which reference could
        // not be met.
        EXPECT_EQ (error, "there is no Built-in module \"" + juce::String (identifier) + "\"") << identifier;
    }
}

TEST (ImpulseResponseModules, TheResponseFoldersListTheirWavFilesWithoutReadingThem)
{
    const auto folder = fixtures::makeTemporaryFolder ("response-folders");
    const auto cabinets = folder.getChildFile ("cabinets");
    const auto reverbs = folder.getChildFile ("reverbs");
    // Creates the missing parents as well, so this one call makes "cabinets", "Deep" and "Inner".
    cabinets.getChildFile ("Deep/Inner").createDirectory();
    reverbs.createDirectory();

    // A real response, one in a sub-folder, one that holds no audio, and a file of another kind.
    juce::AudioBuffer<float> response (1, 32);
    response.clear();
    response.setSample (0, 0, 1.0f);
    juce::WavAudioFormat wav;
    // The second file lies two folders down and has its extension in capitals. Both must be
    // listed, so the search goes into sub-folders and ignores the case of the extension.
    for (const auto& file : { cabinets.getChildFile ("Boxy.wav"), cabinets.getChildFile ("Deep/Inner/Open.WAV") })
    {
        // The writer takes over the released stream. It goes at the end of each round, which
        // completes the WAV header and closes the file before the folder is listed.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 44100, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (response, 0, 32);
    }
    // Has the right extension but no audio. It is listed all the same, because the listing goes by
    // file name and opens nothing.
    cabinets.getChildFile ("Broken.wav").replaceWithText ("no audio here");
    cabinets.getChildFile ("readme.txt").replaceWithText ("not a response");

    // 1001 reverbs: the folder lists 1000.
    for (int i = 0; i < 1001; ++i)
        reverbs.getChildFile ("Tail " + juce::String (i) + ".wav").create();

    juce::StringArray logLines;
    auto context = engineContext();
    // The steps ask for their folders by key, so each one sees only its own. The lambdas hold
    // references to locals of this test, which must outlive the steps' use of the context.
    context.setting = [&] (const juce::String& key) {
        return key == "cabinets" ? cabinets.getFullPathName() : key == "reverbs" ? reverbs.getFullPathName() : "";
    };
    context.log = [&] (const juce::String& text) { logLines.add (text); };

    ImpulseResponseLists lists;
    getModuleRegistry().runCatalogueStep (Step::cabinetFiles, lists, context);
    getModuleRegistry().runCatalogueStep (Step::reverbFiles, lists, context);

    juce::StringArray names;
    for (const auto& d : lists.getList (List::cabinets).getTypes())
    {
        names.add (d.name);
        EXPECT_EQ (d.pluginFormatName, "Cabinet");
        // For a file the identifier is its full path, which the "Cabinet" format later loads from.
        EXPECT_TRUE (juce::File (d.fileOrIdentifier).existsAsFile()) << d.fileOrIdentifier;
    }
    // A folder scan promises no order, so the names are sorted before they are compared. The text
    // file is absent, and the names have lost their extensions.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Boxy", "Broken", "Open" }));

    const auto& listedReverbs = lists.getList (List::reverbs).getTypes();
    // Of the 1001 files one is left out; which one is not fixed, as that depends on the scan.
    EXPECT_EQ (listedReverbs.size(), 1000);
    EXPECT_EQ (listedReverbs[0].pluginFormatName, "Reverb");
    // One line for each folder, in the order the steps ran. Stopping at the limit of 1000 adds no
    // line.
    ASSERT_EQ (logLines.size(), 2);
    EXPECT_EQ (logLines[0], "Loading Cabinets from: " + cabinets.getFullPathName());
    EXPECT_EQ (logLines[1], "Loading Reverbs from: " + reverbs.getFullPathName());

    // An unset or missing folder lists nothing and logs nothing.
    for (const juce::String setting : { "", "/no/such/folder", "relative/folder" })
    {
        // Fresh lists for each setting, since steps only add and earlier entries would hide a
        // wrong result.
        ImpulseResponseLists none;
        logLines.clear();
        // Answers both keys alike, so the cabinet and reverb steps meet the same unusable folder.
        context.setting = [&] (const juce::String&) { return setting; };
        getModuleRegistry().runCatalogueStep (Step::cabinetFiles, none, context);
        getModuleRegistry().runCatalogueStep (Step::reverbFiles, none, context);
        EXPECT_EQ (none.getList (List::cabinets).getNumTypes(), 0);
        EXPECT_EQ (none.getList (List::reverbs).getNumTypes(), 0);
        EXPECT_TRUE (logLines.isEmpty());
    }

    folder.deleteRecursively();
}
