// The delay-line effects in the program's module registry: the factory makes "Delay", "Flanger"
// and "Chorus" by their exact names, before it looks at the description's format, and the
// catalogue lists them, in that order after the other built-in effects, as built-in effects.

#include "effects/Effect.h"
#include "rack/BuiltInModules.h"
#include "rack/ModuleRegistry.h"

#include <gtest/gtest.h>

namespace
{
juce::PluginDescription described (const juce::String& identifier, const juce::String& format = {})
{
    juce::PluginDescription d;
    d.fileOrIdentifier = identifier;
    d.pluginFormatName = format;
    return d;
}

struct Lists : public ModuleCatalogue::Target
{
    ModuleList& getList (ModuleCatalogue::List list) override { return lists[(size_t) list]; }
    std::array<ModuleList, ModuleCatalogue::numLists> lists;
};
} // namespace

TEST (DelayLineEffectModules, TheFactoryMakesThemByTheirExactNames)
{
    const auto& registry = getModuleRegistry();
    const ModuleContext context;

    struct Case
    {
        const char* identifier;
        const char* format;
        const char* made; // the module's name, or null for none
    };
    const Case cases[] = {
        { "Delay", "", "Delay" },    { "Flanger", "", "Flanger" }, { "Chorus", "", "Chorus" },
        { "Delay", "VST", "Delay" }, { "delay", "", nullptr },     { "CHORUS", "", nullptr },
        { "Flanger ", "", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << '"' << c.identifier << "\" of format \"" << c.format << '"');
        juce::String error;
        const auto module = registry.create (described (c.identifier, c.format), context, false, error);

        if (c.made == nullptr)
        {
            EXPECT_EQ (module, nullptr);
            continue;
        }

        ASSERT_NE (module, nullptr) << error;
        EXPECT_NE (dynamic_cast<Effect*> (module.get()), nullptr);
        EXPECT_EQ (module->getName(), c.made);
        EXPECT_EQ (module->getTypeName(), c.made);
    }
}

TEST (DelayLineEffectModules, TheCatalogueListsThemLastAmongTheBuiltInEffects)
{
    Lists lists;
    getModuleRegistry().runCatalogueStep (ModuleRegistry::CatalogueStep::effects, lists, ModuleContext());

    juce::StringArray names;
    for (const auto& d : lists.getList (ModuleCatalogue::List::effects).getTypes())
    {
        names.add (d.name);
        if (d.name == "Chorus" || d.name == "Delay" || d.name == "Flanger")
        {
            EXPECT_EQ (d.pluginFormatName, "Built-in");
            EXPECT_EQ (d.category, "Effects");
            EXPECT_EQ (d.descriptiveName, d.name);
        }
    }

    ASSERT_GE (names.size(), 3);
    EXPECT_EQ (names[names.size() - 3], "Chorus");
    EXPECT_EQ (names[names.size() - 2], "Delay");
    EXPECT_EQ (names[names.size() - 1], "Flanger");
}
