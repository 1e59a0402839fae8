// Cabinets and the reverb in the program's module registry: the catalogue lists the six built-in
// cabinets and the reverb, and the factory makes them from "Built-in" identifiers, "Cabinet"
// files and "Reverb" descriptions, passing anything else on to the hosted formats.

#include "effects/convolution/ConvolverEffect.h"
#include "effects/convolution/ReverbEffect.h"
#include "rack/BuiltInModules.h"
#include "rack/ModuleRegistry.h"

#include <gtest/gtest.h>

namespace
{
using Step = ModuleRegistry::CatalogueStep;
using List = ModuleCatalogue::List;

juce::PluginDescription described (const juce::String& format, const juce::String& identifier,
                                   const juce::String& name = {})
{
    juce::PluginDescription d;
    d.pluginFormatName = format;
    d.fileOrIdentifier = identifier;
    d.name = name;
    return d;
}

struct Lists : public ModuleCatalogue::Target
{
    ModuleList& getList (List list) override { return lists[(size_t) list]; }
    std::array<ModuleList, ModuleCatalogue::numLists> lists;
};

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
    Lists lists;
    const auto& registry = getModuleRegistry();
    registry.runCatalogueStep (Step::cabinets, lists, ModuleContext());
    registry.runCatalogueStep (Step::reverb, lists, ModuleContext());

    const auto& cabinets = lists.getList (List::cabinets).getTypes();
    ASSERT_EQ (cabinets.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (cabinets[i].name, "Cabinet " + juce::String (i + 1));
        EXPECT_EQ (cabinets[i].fileOrIdentifier, "1_" + juce::String (ConvolverEffect::builtInCabinets[(size_t) i].id));
        EXPECT_EQ (cabinets[i].pluginFormatName, "Built-in");
    }
    EXPECT_EQ (cabinets[0].fileOrIdentifier, "1_1801053456648607582");

    const auto& reverbs = lists.getList (List::reverbs).getTypes();
    ASSERT_EQ (reverbs.size(), 1);
    EXPECT_EQ (reverbs[0].name, "Reverb");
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
            registry.create (described ("Built-in", "1_1801053456648607582", "Cabinet 1"), context, false, error);
        auto* cabinet = dynamic_cast<ConvolverEffect*> (made.get());
        ASSERT_NE (cabinet, nullptr) << error;
        EXPECT_EQ (cabinet->getName(), "Cabinet 1");
        EXPECT_EQ (cabinet->getCabinetId(), ConvolverEffect::builtInCabinets[0].id);
        EXPECT_EQ (cabinet->getImpulse().getNumSamples(), 485);
        EXPECT_NE (cabinet->getProcessor(), nullptr);
    }

    // 100_ names the default reverb whatever the number.
    {
        juce::String error;
        const auto made = registry.create (described ("Built-in", "100_7"), context, false, error);
        auto* reverb = dynamic_cast<ReverbEffect*> (made.get());
        ASSERT_NE (reverb, nullptr);
        EXPECT_EQ (reverb->getReverbId(), ReverbEffect::defaultReverbId);
    }

    // A reverb whose state follows synthesises nothing; one without a state is the default.
    for (const bool restoring : { true, false })
    {
        juce::String error;
        const auto made = registry.create (described ("Reverb", "2751769258435193524"), context, restoring, error);
        auto* reverb = dynamic_cast<ReverbEffect*> (made.get());
        ASSERT_NE (reverb, nullptr);
        EXPECT_EQ (reverb->getImpulse().getNumSamples(), restoring ? 0 : 19456);
    }

    // File forms: a missing file still makes the module (a patch keeps its reference), which
    // says why it is silent.
    for (const auto* format : { "Cabinet", "Reverb" })
    {
        juce::String error;
        const auto made = registry.create (described (format, "/no/such/response.wav"), context, false, error);
        ASSERT_NE (made, nullptr) << format;
        EXPECT_TRUE (made->getLoadError().contains ("/no/such/response.wav")) << made->getLoadError();
        juce::PluginDescription description;
        made->fillPluginDescription (description);
        EXPECT_EQ (description.fileOrIdentifier, "/no/such/response.wav");
    }
}

TEST (ImpulseResponseModules, IdentifiersThatNameNoResponseGoOnToTheHostedFormats)
{
    const auto& registry = getModuleRegistry();
    for (const auto* identifier : { "1_0", "0_5", "1", "abc_1", "_5", "2_5", "" })
    {
        juce::String error;
        EXPECT_EQ (registry.create (described ("Built-in", identifier), engineContext(), false, error), nullptr)
            << identifier;
        EXPECT_EQ (error, "No compatible plug-in format exists for this plug-in") << identifier;
    }
}
