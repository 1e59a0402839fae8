// Native effect modules in the program's module registry: the factory makes "Duzu Razedava ZA" by
// its exact name and a module file through the "EQX" and "NHX" formats, the catalogue lists the
// module files of the user's "Modules" folder before the built-in effects (refused files left out
// with their reason in the log), "Varu Dorezizoz" and "Duzu Razedava ZA" take the first and second
// places among the built-in effects, and a voice module file is listed and made as "NHX".

#include "rack/NativeEffectModules.h"
#include "effects/native/DeepEQEffect.h"
#include "effects/native/DeepSustainerEffect.h"
#include "rack/BuiltInModules.h"
#include "rack/ModuleCatalogue.h"
#include "rack/ModuleRegistry.h"
#include "support/NativeTestModules.h"

#include <gtest/gtest.h>

namespace
{
using Step = ModuleRegistry::CatalogueStep;
using List = ModuleCatalogue::List;

// Only identifier and format are set, as the tests look modules up by these; the name stays empty.
juce::PluginDescription nativeDescription (const juce::String& identifier, const juce::String& format = {})
{
    juce::PluginDescription d;
    d.fileOrIdentifier = identifier;
    d.pluginFormatName = format;
    return d;
}

/** A context whose "Modules" folder is a fresh folder, collecting what is logged. */
struct Context
{
    // Both callbacks hold a pointer to this object, so a Context must stay where it was built: in
    // a copy they would still write to the first one's lists.
    Context()
    {
        context.userFolder = [this] (const juce::String& name) {
            // Noted before the name is compared, so requests for other folders are recorded too.
            // Those get an empty File, which keeps the tests away from the user's real folders.
            folderRequests.add (name);
            return name == nativeModulesFolderName ? modules.get() : juce::File();
        };
        context.log = [this] (const juce::String& text) { log.add (text); };
    }

    fixtures::ModuleFolder modules;
    ModuleContext context;
    juce::StringArray log, folderRequests;
};

// A bare target for running one catalogue step by itself, without the clearing and the other steps
// of a full rebuild. The list's enum value is the index into the array, so each value must lie
// below numLists.
struct NativeEffectLists : public ModuleCatalogue::Target
{
    ModuleList& getList (List list) override { return lists[(size_t) list]; }
    std::array<ModuleList, ModuleCatalogue::numLists> lists;
};
} // namespace

TEST (NativeEffectModules, TheFactoryMakesDuzuRazedavaZaByItsExactNameForEitherEdition)
{
    const auto& registry = getModuleRegistry();

    struct Case
    {
        const char* identifier;
        bool made;
    };
    // Wrong case and a missing suffix both fail. With no format given, nothing else can claim
    // these names.
    const Case cases[] = { { "Duzu Razedava ZA", true }, { "duzu razedava za", false }, { "Duzu Razedava", false } };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto module = registry.create (nativeDescription (c.identifier), ModuleContext(), false, error);
        EXPECT_EQ (module != nullptr, c.made) << c.identifier;
        if (module != nullptr)
            EXPECT_NE (dynamic_cast<DeepEQEffect*> (module.get()), nullptr);
    }

    for (const auto edition : { Edition::bass, Edition::guitar })
    {
        ModuleContext context;
        context.edition = edition;
        juce::String error;
        const auto module = registry.create (nativeDescription ("Duzu Razedava ZA"), context, false, error);
        // Must stop the test here, since the next line dereferences the module. The cast to a
        // reference throws if the module is of another class. The edition in the context decides
        // the mode: 20 for bass, 0 for guitar.
        ASSERT_NE (module, nullptr);
        EXPECT_EQ (dynamic_cast<DeepEQEffect&> (*module).getInstrumentMode(), edition == Edition::bass ? 20 : 0);
    }
}

TEST (NativeEffectModules, TheFormatsMakeAnEffectFromAModuleFileAndSayWhyNot)
{
    Context c;
    const auto warm = c.modules.copy ("Warm", "Warm.so");
    const auto& registry = getModuleRegistry();

    // One and the same file is made through either format name. The error is declared inside the
    // loop because a text left from one round would keep the next from reaching the format maker.
    for (const char* format : { "EQX", "NHX" })
    {
        juce::String error;
        const auto module =
            registry.create (nativeDescription (warm.getFullPathName(), format), c.context, false, error);
        ASSERT_NE (module, nullptr) << error;
        EXPECT_EQ (module->getName(), "Warm");
        EXPECT_TRUE (c.folderRequests.contains (nativeModulesFolderName));
    }

    struct Case
    {
        juce::String identifier;
        juce::String message;
    };

    // The refusals come at different depths: no path at all, a path that is not full, a file that
    // is no shared library, and a library that loads as a module file but lacks an export. Each
    // message names the file, so a log line can be understood by itself.
    const Case cases[] = {
        { "", "" }, // nothing named: no module and no message
        { "Warm.so", "The module \"Warm.so\" is not named by its full path" },
        { c.modules.text ("Text.so", "hello").getFullPathName(),
          "Text.so is not a module for this system: it is not a shared library" },
        { fixtures::testModule ("kind-no-prepare").getFullPathName(),
          "kind-no-prepare.so is no effect module: it exports no \"Prepare\"" },
    };

    for (const auto& k : cases)
    {
        juce::String error;
        // The module and the text are both checked, as the empty identifier must give a null
        // pointer and still leave the error empty.
        EXPECT_EQ (registry.create (nativeDescription (k.identifier, "EQX"), c.context, false, error), nullptr);
        EXPECT_EQ (error, k.message);
    }
}

TEST (NativeEffectModules, TheCatalogueListsTheModuleFilesOfTheModulesFolderAndLogsTheRefused)
{
    // Six files, of which two are fit to list. Flat.so and Text.so are refused with a log line;
    // Readme.txt and nested/Hidden.so are passed over without one, since only library files
    // directly in the folder are considered.
    Context c;
    const auto warm = c.modules.copy ("Warm", "Warm.so");
    const auto deep = c.modules.copy ("DuzuRazedava", "Deep.so");
    c.modules.copy ("kind-prepare-eq", "Flat.so");
    c.modules.text ("Text.so", "hello");
    c.modules.text ("Readme.txt", "not a module");
    c.modules.get().getChildFile ("nested").createDirectory();
    c.modules.copy ("Warm", "nested/Hidden.so");

    NativeEffectLists lists;
    getModuleRegistry().runCatalogueStep (Step::nativeModules, lists, c.context);

    const auto& effects = lists.getList (List::effects);
    // Guards the indexing below. Warm.so was copied first, yet "Deep" leads, so the order does not
    // follow the order of copying.
    ASSERT_EQ (effects.getNumTypes(), 2);
    EXPECT_EQ (effects.getTypes()[0].name, "Deep");
    EXPECT_EQ (effects.getTypes()[0].fileOrIdentifier, deep.getFullPathName());
    EXPECT_EQ (effects.getTypes()[1].name, "Warm");
    EXPECT_EQ (effects.getTypes()[1].pluginFormatName, "EQX");
    EXPECT_EQ (effects.getTypes()[1].uniqueId, 4);

    // The exact count matters: a third line would mean that the text file or the nested module had
    // been looked at and refused.
    EXPECT_EQ (c.log.size(), 2);
    EXPECT_TRUE (c.log.joinIntoString ("\n").contains ("Module not listed: Flat.so is no effect module"));
    EXPECT_TRUE (c.log.joinIntoString ("\n").contains ("Module not listed: Text.so is not a module"));

    // An effect module must not turn up in another list, so every list but the effects is checked
    // to be empty.
    for (const auto list : { List::instruments, List::cabinets, List::reverbs, List::midiMachines, List::tools })
        EXPECT_EQ (lists.getList (list).getNumTypes(), 0);
}

TEST (NativeEffectModules, AFullRebuildPutsModulesFirstAndDuzuRazedavaZaSecondOfTheBuiltInEffects)
{
    Context c;
    c.modules.copy ("Warm", "Warm.so");

    ModuleCatalogue catalogue;
    catalogue.rebuild (getModuleRegistry(), c.context);

    juce::StringArray names;
    for (const auto& d : catalogue.getList (List::effects).getTypes())
        names.add (d.name);

    ASSERT_GE (names.size(), 2);
    EXPECT_EQ (names[0], "Warm");
    // indexOf gives -1 for a missing name. The check on deep therefore comes before it is used as
    // an index, and a missing "Direct" fails the comparison below, as no valid index is less than
    // -1.
    const int deep = names.indexOf ("Duzu Razedava ZA"), direct = names.indexOf ("Direct");
    ASSERT_GE (deep, 1);
    EXPECT_LT (deep, direct); // before "Direct" (third)
    // "Warm" holds index 0, so this places "Varu Dorezizoz" between the module files and "Duzu
    // Razedava ZA".
    EXPECT_EQ (names.indexOf ("Varu Dorezizoz"), deep - 1);

    const auto& entry = catalogue.getList (List::effects).getTypes()[deep];
    // The format is "EQX" although the identifier is a name and not a path. Making a module from
    // this entry works because built-in names are tried before formats; the "EQX" maker itself
    // wants a full path.
    EXPECT_EQ (entry.pluginFormatName, "EQX");
    EXPECT_EQ (entry.category, "EQX");
    EXPECT_EQ (entry.fileOrIdentifier, "Duzu Razedava ZA");
    EXPECT_EQ (entry.uniqueId, 4);
}

// Guards against settings shared between instances. The rebuild makes a second module of the same
// kind while the first is in use, and nothing done to the second may show in the first.
TEST (NativeEffectModules, ACatalogueRebuildLeavesTheSettingsOfAnEffectInUse)
{
    const auto& registry = getModuleRegistry();
    juce::String error;
    const auto inUse = registry.create (nativeDescription ("Duzu Razedava ZA"), ModuleContext(), false, error);
    ASSERT_NE (inUse, nullptr);
    inUse->prepare (48000, 512);
    // Choosing a program gives the effect in use settings that a reset would lose; the text is
    // read before the rebuild so that there is something to compare with.
    inUse->setCurrentProgram (DeepEQModule::pluck);
    const auto before = inUse->getParameterText (1);

    Context c;
    ModuleCatalogue catalogue;
    catalogue.rebuild (registry, c.context); // makes and destroys a temporary "Duzu Razedava ZA"

    // Pins the text itself, so that the comparison after it cannot pass on two empty strings.
    EXPECT_EQ (before, "-24 dB");
    EXPECT_EQ (inUse->getParameterText (1), before);
    EXPECT_EQ (dynamic_cast<ScriptedEQXEffect&> (*inUse).getSmoothingSetting(), 0);
}

// The edition reaches further than the mode number here: the signal processing inside takes a
// crossover of 40 for bass and 80 for guitar, read after prepare has run.
TEST (NativeEffectModules, TheFactoryMakesVaruDorezizozByItsExactNameWithTheEditionsCrossover)
{
    const auto& registry = getModuleRegistry();

    for (const auto edition : { Edition::bass, Edition::guitar })
    {
        ModuleContext context;
        context.edition = edition;
        juce::String error;
        const auto module = registry.create (nativeDescription ("Varu Dorezizoz"), context, false, error);
        ASSERT_NE (module, nullptr) << error;
        auto& effect = dynamic_cast<DeepSustainerEffect&> (*module);
        effect.prepare (48000, 512);
        EXPECT_EQ (effect.getInstrumentMode(), edition == Edition::bass ? 20 : 0);
        EXPECT_EQ (effect.getSustainerModule().getDsp().getCrossoverFrequency(),
                   edition == Edition::bass ? 40.0 : 80.0);
    }

    juce::String error;
    EXPECT_EQ (registry.create (nativeDescription ("varu dorezizoz"), ModuleContext(), false, error), nullptr);

    // Running the effects step alone leaves out the module files, so "Varu Dorezizoz" is at index
    // 0 here; in a full rebuild they come before it. An empty context is enough for this step.
    NativeEffectLists lists;
    registry.runCatalogueStep (Step::effects, lists, ModuleContext());
    const auto& first = lists.getList (List::effects).getTypes()[0];
    EXPECT_EQ (first.name, "Varu Dorezizoz");
    EXPECT_EQ (first.pluginFormatName, "NHX");
    EXPECT_EQ (first.fileOrIdentifier, "Varu Dorezizoz");
}

// The listed format follows the kind of module found in the file: this one is listed as "NHX",
// where Warm.so is listed as "EQX".
TEST (NativeEffectModules, AVoiceModuleFileIsListedAndMadeAsNhx)
{
    Context c;
    const auto voice = c.modules.copy ("kind-prepare-voice", "Voice.so");

    NativeEffectLists lists;
    getModuleRegistry().runCatalogueStep (Step::nativeModules, lists, c.context);
    const auto& effects = lists.getList (List::effects);
    ASSERT_EQ (effects.getNumTypes(), 1);
    EXPECT_EQ (effects.getTypes()[0].name, "Voice");
    EXPECT_EQ (effects.getTypes()[0].pluginFormatName, "NHX");

    juce::String error;
    // Feeds the listed entry straight back to the factory, which shows that the catalogue's
    // description is enough to make the module. The cast then confirms that the voice class was
    // chosen.
    const auto module = getModuleRegistry().create (effects.getTypes()[0], c.context, false, error);
    ASSERT_NE (module, nullptr) << error;
    EXPECT_NE (dynamic_cast<ScriptedNHXEffect*> (module.get()), nullptr);
}
