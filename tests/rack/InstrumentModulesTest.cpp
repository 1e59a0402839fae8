// The engine instruments in the program's module registry: the names the factory makes them by
// (exactly as written) and their places at the head of the catalogue's instrument list.

#include "instruments/engine/EPianoSynth.h"
#include "instruments/engine/PianoSynth.h"
#include "rack/BuiltInModules.h"

#include <gtest/gtest.h>

TEST (InstrumentModules, TheFactoryMakesEachInstrumentByEitherOfItsNamesAsWritten)
{
    const struct
    {
        const char* identifier;
        const char* made; // the module's name, or null when no built-in name matches
    } cases[] = {
        { "MDA E-Piano", "MDA E-Piano" }, { "mda ePiano", "MDA E-Piano" }, { "MDA Piano", "MDA Piano" },
        { "mda Piano", "MDA Piano" },     { "mda epiano", nullptr },       { "MDA PIANO", nullptr },
        { "MDA E-Piano ", nullptr },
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
            continue;
        }

        ASSERT_NE (module, nullptr) << error;
        EXPECT_EQ (module->getName(), c.made);
        EXPECT_EQ (module->getReferenceCount(), 1);
        EXPECT_NE (dynamic_cast<EngineSynth*> (module.get()), nullptr);
    }
}

TEST (InstrumentModules, TheInstrumentListOpensWithTheElectricPianoThenThePiano)
{
    ModuleCatalogue catalogue;
    catalogue.rebuild (getModuleRegistry(), {});

    const auto& entries = catalogue.getList (ModuleCatalogue::List::instruments).getTypes();
    ASSERT_GE (entries.size(), 2);
    EXPECT_EQ (entries[0].name, "MDA E-Piano");
    EXPECT_EQ (entries[0].descriptiveName, "E-Piano/Rhodes");
    EXPECT_EQ (entries[0].pluginFormatName, "Built-in");
    EXPECT_EQ (entries[1].name, "MDA Piano");
    EXPECT_EQ (entries[1].descriptiveName, "Piano");
}
