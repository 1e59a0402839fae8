// The built-in effects in the program's module registry: the factory makes them by their exact
// names, the catalogue lists them in the effect list's order, and every one of them runs at every
// rate and block length without allocating and with finite output.

#include "effects/Effect.h"
#include "model/TarvexFrame.h"
#include "rack/BuiltInModules.h"
#include "rack/ModuleRegistry.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Step = ModuleRegistry::CatalogueStep;
using List = ModuleCatalogue::List;

// Leaves the format empty; the factory has to find the effect by its identifier.
juce::PluginDescription effectNamed (const juce::String& identifier)
{
    juce::PluginDescription d;
    d.fileOrIdentifier = identifier;
    return d;
}

// A catalogue step writes into these lists by reference, and the test reads them afterwards. A
// list the step does not touch stays empty.
struct EffectLists : public ModuleCatalogue::Target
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
        const auto module = registry.create (effectNamed (c.identifier), context, false, error);
        EXPECT_EQ (module != nullptr, c.made) << c.identifier;
        if (module != nullptr)
        {
            // The two names differ: getName gives the short name the factory matches, getTypeName
            // the longer one that the catalogue shows as descriptiveName.
            EXPECT_EQ (module->getName(), "Direct");
            EXPECT_EQ (module->getTypeName(), "Direct throughput");
        }
    }
}

TEST (EffectModules, TheCatalogueListsTheEffectsInTheEffectListsOrder)
{
    EffectLists lists;
    getModuleRegistry().runCatalogueStep (Step::effects, lists, ModuleContext());

    // The full order the listed effects must follow. An entry here that the catalogue does not
    // list passes unnoticed, since only the relative order is compared.
    const juce::StringArray order { "Varu Dorezizoz", "Duzu Razedava ZA", "Direct", "Tube Amp", "Solid State Amp",
                                    "VD1 Overdrive",  "VS9 Screamer",     "Chorus", "Delay",    "Flanger" };
    const auto& effects = lists.getList (List::effects);
    int previous = -1;

    for (const auto& d : effects.getTypes())
    {
        const int place = order.indexOf (d.name);
        // Places must strictly rise: "Direct" at 2, then "Tube Amp" at 3. A repeated name fails,
        // and so does one not in the order, whose place of -1 can never exceed previous.
        EXPECT_GT (place, previous) << d.name << " is out of its place";
        previous = place;
        // The identifier is the name itself, so a listed effect can be handed to the factory as it
        // stands.
        EXPECT_EQ (d.fileOrIdentifier, d.name);
        EXPECT_EQ (d.uniqueId, 4);
    }

    // Keeps its default fields if "Direct" is not listed, and the checks below then fail.
    juce::PluginDescription direct;
    for (const auto& d : effects.getTypes())
        if (d.name == "Direct")
            direct = d;
    EXPECT_EQ (direct.pluginFormatName, "Built-in");
    EXPECT_EQ (direct.category, "Effects");
    EXPECT_EQ (direct.descriptiveName, "Direct throughput");

    // The effects step must fill its own list and leave the others alone.
    for (const auto list : { List::instruments, List::cabinets, List::reverbs, List::midiMachines, List::tools })
        EXPECT_EQ (lists.getList (list).getNumTypes(), 0);
}

TEST (EffectModules, EveryBuiltInEffectRunsAtEveryRateAndBlockLengthWithoutAllocating)
{
    const auto& registry = getModuleRegistry();
    int numEffects = 0;

    for (const auto& builtIn : registry.getBuiltIns())
    {
        // Calls each entry's maker directly, without a name lookup. The registry holds other kinds
        // of module too, and the cast passes over them.
        const auto module = builtIn.make (ModuleContext());
        if (dynamic_cast<Effect*> (module.get()) == nullptr)
            continue;

        ++numEffects;
        TarvexFrame frame;

        for (const int rate : { 44100, 48000, 96000, 192000 })
        {
            // Stands outside the allocation check, so memory may be taken here. The same module is
            // prepared again for each rate, and the 4096-sample block below is longer than the
            // 2047 given here.
            module->prepare (rate, 2047); // as the slot loader and the player prepare a module

            for (const int length : { 1, 7, 64, 512, 1024, 1025, 2047, 4096 })
            {
                SCOPED_TRACE (testing::Message() << builtIn.names[0] << " at " << rate << " Hz, " << length);
                juce::AudioBuffer<float> buffer (2, length);
                // Seeded with the length, so a failing block gets the same noise on every run and
                // at every rate.
                juce::Random random (length);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                        buffer.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

                // Input and output are the same buffer, so the effect must cope with working in
                // place. The buffer is made and filled beforehand, because only this call may not
                // touch the heap.
                EXPECT_NO_HEAP_TRAFFIC (module->processWrapper (buffer, buffer, 0, rate, &frame));

                // ASSERT ends the test at the first bad sample instead of reporting thousands.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "channel " << c << ", sample " << i;
            }
        }
    }

    // Without this the test would pass if the cast had skipped every module.
    EXPECT_GE (numEffects, 1);
}
