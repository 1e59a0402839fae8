// The built-in instruments in the program's module registry: the names the factory makes them by
// (exactly as written), their places at the head of the catalogue's instrument list, and the pad
// synthesizer, made by name only.

#include "instruments/engine/EPianoSynth.h"
#include "instruments/engine/PianoSynth.h"
#include "instruments/pad/Nimbrello2Synth.h"
#include "rack/BuiltInModules.h"

#include <gtest/gtest.h>

// Asks the module registry for instruments through a plug-in description and checks which
// spellings produce a module and of what class. The catalogue is then rebuilt from the same
// registry, so its instrument list can be compared with what the factory makes. Each test builds
// its own descriptions and catalogue; only the registry is shared between them.
TEST (InstrumentModules, TheFactoryMakesEachInstrumentByEitherOfItsNamesAsWritten)
{
    // Matching is by exact text: "mda ePiano" makes "MDA E-Piano", while "mda epiano" differs in
    // one capital and "MDA E-Piano " in a trailing space, and both make nothing.
    const struct
    {
        const char* identifier;
        const char* made; // the module's name, or null when no built-in name matches
    } cases[] = {
        { "MDA E-Piano", "MDA E-Piano" }, { "mda ePiano", "MDA E-Piano" },
        { "MDA Piano", "MDA Piano" },     { "mda Piano", "MDA Piano" },
        { "mda epiano", nullptr },        { "MDA PIANO", nullptr },
        { "MDA E-Piano ", nullptr },      { "JX10 AM Synth", "JX10 AM Synth" },
        { "mda JX10", "JX10 AM Synth" },  { "DX10 FM Synth", "DX10 FM Synth" },
        { "mda DX10", "DX10 FM Synth" },  { "mda dx10", nullptr },
        { "JX10 AM SYNTH", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        juce::PluginDescription description;
        description.fileOrIdentifier = c.identifier;
        description.pluginFormatName = "Built-in";
        juce::String error;

        const auto module = getModuleRegistry().create (description, {}, false, error);

        if (c.made == nullptr)
        {
            EXPECT_EQ (module, nullptr);
            // The checks below dereference the module, so a null one must not reach them.
            continue;
        }

        ASSERT_NE (module, nullptr) << error;
        EXPECT_EQ (module->getName(), c.made);
        // A count of one means the returned pointer is the sole owner and the registry keeps no
        // reference.
        EXPECT_EQ (module->getReferenceCount(), 1);
        EXPECT_NE (dynamic_cast<EngineSynth*> (module.get()), nullptr);
    }
}

TEST (InstrumentModules, TheInstrumentListOpensWithTheElectricPianoThePianoTheJX10AndTheFMSynthesizer)
{
    ModuleCatalogue catalogue;
    catalogue.rebuild (getModuleRegistry(), {});

    const auto& entries = catalogue.getList (ModuleCatalogue::List::instruments).getTypes();
    // Guards the indexing of entries 0 to 3; the list may be longer, as only its head is fixed.
    ASSERT_GE (entries.size(), 4);
    EXPECT_EQ (entries[0].name, "MDA E-Piano");
    EXPECT_EQ (entries[0].descriptiveName, "E-Piano/Rhodes");
    EXPECT_EQ (entries[0].pluginFormatName, "Built-in");
    EXPECT_EQ (entries[1].name, "MDA Piano");
    EXPECT_EQ (entries[1].descriptiveName, "Piano");
    EXPECT_EQ (entries[2].name, "JX10 AM Synth");
    EXPECT_EQ (entries[2].descriptiveName, "JX10 AM Synth");
    EXPECT_EQ (entries[3].name, "DX10 FM Synth");
    EXPECT_EQ (entries[3].descriptiveName, "DX10 FM Synth");
    EXPECT_EQ (entries[3].pluginFormatName, "Built-in");
}

TEST (InstrumentModules, ThePadSynthesizerIsMadeByItsExactNameOnlyAndStartsNothing)
{
    for (const auto* identifier : { "Nimbrello", "nimbrello", "NIMBRELLO" })
    {
        SCOPED_TRACE (identifier);
        juce::PluginDescription description;
        description.fileOrIdentifier = identifier;
        // The format name stays empty here, so the identifier alone has to find the module.
        juce::String error;
        const auto module = getModuleRegistry().create (description, {}, false, error);

        // Wrapped in a juce::String so that the text is compared, not two pointers.
        if (juce::String (identifier) != "Nimbrello")
        {
            EXPECT_EQ (module, nullptr);
            continue;
        }

        // The cast of a null module is null too, so one assertion covers both a failed creation
        // and a wrong class.
        auto* pad = dynamic_cast<Nimbrello2Synth*> (module.get());
        ASSERT_NE (pad, nullptr) << error;
        EXPECT_FALSE (pad->isGenerating()) << "making a module generates no bank";
        EXPECT_EQ (pad->getEditorKind(), EditorKind::padSynth);
    }

    ModuleCatalogue catalogue;
    catalogue.rebuild (getModuleRegistry(), {});
    // An empty list would pass this loop; the test above is what requires entries.
    for (const auto& entry : catalogue.getList (ModuleCatalogue::List::instruments).getTypes())
        EXPECT_NE (entry.name, "Nimbrello");
}
