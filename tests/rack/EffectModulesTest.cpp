// The built-in effects in the program's module registry: the factory makes them by their exact
// names and the catalogue lists them in the effect list's order.

#include "rack/BuiltInModules.h"
#include "rack/ModuleRegistry.h"

#include <gtest/gtest.h>

namespace
{
using Step = ModuleRegistry::CatalogueStep;
using List = ModuleCatalogue::List;

juce::PluginDescription named (const juce::String& identifier)
{
    juce::PluginDescription d;
    d.fileOrIdentifier = identifier;
    return d;
}

struct Lists : public ModuleCatalogue::Target
{
    ModuleList& getList (List list) override { return lists[(size_t) list]; }
    std::array<ModuleList, ModuleCatalogue::numLists> lists;
};
} // namespace

TEST (EffectModules, TheFactoryMakesDirectByItsExactName)
{
    const auto& registry = getModuleRegistry();
    const ModuleContext context;

    struct Case
    {
        const char* identifier;
        bool made;
    };
    const Case cases[] = { { "Direct", true }, { "direct", false }, { "DIRECT", false }, { "Direct ", false } };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto module = registry.create (named (c.identifier), context, false, error);
        EXPECT_EQ (module != nullptr, c.made) << c.identifier;
        if (module != nullptr)
        {
            EXPECT_EQ (module->getName(), "Direct");
            EXPECT_EQ (module->getTypeName(), "Direct throughput");
        }
    }
}

TEST (EffectModules, TheCatalogueListsTheEffectsInTheEffectListsOrder)
{
    Lists lists;
    getModuleRegistry().runCatalogueStep (Step::effects, lists, ModuleContext());

    const juce::StringArray order { "Varu Dorezizoz", "Duzu Razedava ZA", "Direct", "Tube Amp", "Solid State Amp",
                                    "VD1 Overdrive",  "VS9 Screamer",     "Chorus", "Delay",    "Flanger" };
    const auto& effects = lists.getList (List::effects);
    int previous = -1;

    for (const auto& d : effects.getTypes())
    {
        const int place = order.indexOf (d.name);
        EXPECT_GT (place, previous) << d.name << " is out of its place";
        previous = place;
        EXPECT_EQ (d.fileOrIdentifier, d.name);
        EXPECT_EQ (d.uniqueId, 4);
    }

    juce::PluginDescription direct;
    for (const auto& d : effects.getTypes())
        if (d.name == "Direct")
            direct = d;
    EXPECT_EQ (direct.pluginFormatName, "Built-in");
    EXPECT_EQ (direct.category, "Effects");
    EXPECT_EQ (direct.descriptiveName, "Direct throughput");

    for (const auto list : { List::instruments, List::cabinets, List::reverbs, List::midiMachines, List::tools })
        EXPECT_EQ (lists.getList (list).getNumTypes(), 0);
}
