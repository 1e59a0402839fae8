// The amps and overdrive pedals in the program's module registry: the names the factory makes each
// kind by, exactly, the module's own name whichever name made it, which of them the catalogue
// lists and in what order, and a state that reaches the module through the slot loader's road
// (its base-64 text) intact.

#include "effects/AmpEffect.h"
#include "effects/SD1Effect.h"
#include "rack/BuiltInModules.h"
#include "rack/ModuleRegistry.h"

#include <gtest/gtest.h>

namespace
{
using Step = ModuleRegistry::CatalogueStep;
using List = ModuleCatalogue::List;

// Sets only the identifier. Name and format stay empty, so whatever the factory makes was found by
// fileOrIdentifier alone.
juce::PluginDescription named (const juce::String& identifier)
{
    juce::PluginDescription d;
    d.fileOrIdentifier = identifier;
    return d;
}

// Holds one list for each List value, indexed by the enumerator. getList returns a reference, so
// what a catalogue step adds is still here to read once the step has returned.
struct DriveLists : public ModuleCatalogue::Target
{
    ModuleList& getList (List list) override { return lists[(size_t) list]; }
    std::array<ModuleList, ModuleCatalogue::numLists> lists;
};

// Drops the error text, so a null result is the only sign that no module goes by that name.
VSTHostProcessor::Ptr make (const juce::String& identifier)
{
    juce::String error;
    return getModuleRegistry().create (named (identifier), ModuleContext(), false, error);
}
} // namespace

TEST (DriveEffectModules, TheFactoryMakesEachAmpAndPedalByItsExactNames)
{
    struct Case
    {
        const char* identifier;
        const char* madeName; // empty: nothing made
    };
    // Left is the name asked for, right the name the module reports. "Tube Amp (HQ)" is a second
    // way to ask for "Tube Amp", while a change of case or a trailing blank makes nothing.
    const Case cases[] = {
        { "Vorn Amp", "Vorn Amp" },
        { "Tube Amp", "Tube Amp" },
        { "Tube Amp (HQ)", "Tube Amp" },
        { "Solid State Amp", "Solid State Amp" },
        { "tube amp", "" },
        { "Tube Amp ", "" },
        { "Solid state amp", "" },
        { "VD1 Overdrive", "VD1 Overdrive" },
        { "VS9 Screamer", "VS9 Screamer" },
        { "vs9 screamer", "" },
        { "Overdrive Pedal", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        const auto module = make (c.identifier);
        // Compares two truths: for "tube amp" both sides are false, so the assertion holds and the
        // loop moves on. A mismatch leaves the test before the module is used.
        ASSERT_EQ (module != nullptr, juce::String (c.madeName).isNotEmpty());
        if (module == nullptr)
            continue;

        EXPECT_EQ (module->getName(), c.madeName);
        EXPECT_TRUE (dynamic_cast<AmpEffect*> (module.get()) != nullptr
                     || dynamic_cast<SD1Effect*> (module.get()) != nullptr);
        EXPECT_EQ (module->getEditorKind(), EditorKind::parameters);
    }
}

TEST (DriveEffectModules, TheCatalogueListsTheAmpsThenThePedalsButNotTheVornAmp)
{
    DriveLists lists;
    getModuleRegistry().runCatalogueStep (Step::effects, lists, ModuleContext());

    juce::StringArray names;
    for (const auto& d : lists.getList (List::effects).getTypes())
        names.add (d.name);

    // indexOf gives -1 for a missing name, so this also fails when "Tube Amp" is not listed, as no
    // index is below -1.
    EXPECT_LT (names.indexOf ("Direct"), names.indexOf ("Tube Amp"));
    // Neighbours must differ by exactly one place. If both names were missing, the sides would be
    // 0 and -1, and the check would still fail.
    EXPECT_EQ (names.indexOf ("Tube Amp") + 1, names.indexOf ("Solid State Amp"));
    EXPECT_EQ (names.indexOf ("Solid State Amp") + 1, names.indexOf ("VD1 Overdrive"));
    EXPECT_EQ (names.indexOf ("VD1 Overdrive") + 1, names.indexOf ("VS9 Screamer"));
    // The factory test makes modules from both of these names, so a name can be accepted there
    // without being listed here.
    EXPECT_FALSE (names.contains ("Vorn Amp"));
    EXPECT_FALSE (names.contains ("Tube Amp (HQ)"));
}

TEST (DriveEffectModules, AStateSavedAsTextLoadsIntoANewModule)
{
    for (const char* name : { "Solid State Amp", "VS9 Screamer", "VD1 Overdrive" })
    {
        SCOPED_TRACE (name);
        const auto original = make (name);
        // Two different values, so that a state which swaps or drops a parameter shows up.
        original->setParameter (0, 0.83);
        original->setParameter (1, 0.07);

        juce::MemoryBlock saved;
        original->getState (saved);
        // The state takes four bytes for each parameter; a module with three would save 12 bytes.
        EXPECT_EQ ((int) saved.getSize(), 4 * original->getNumParameters());
        const auto text = saved.toBase64Encoding(); // as the patch stores it

        juce::MemoryBlock decoded;
        // JUCE's text form starts with the size and uses its own alphabet, so only MemoryBlock's
        // own decoder reads it back.
        ASSERT_TRUE (decoded.fromBase64Encoding (text));
        const auto restored = make (name);
        restored->setState (decoded.getData(), (int) decoded.getSize());

        // Compares with what the original reports rather than with 0.83 and 0.07, so rounding on
        // the way in does not count. The parameters left alone must match too.
        for (int i = 0; i < restored->getNumParameters(); ++i)
            EXPECT_EQ (restored->getParameter (i), original->getParameter (i)) << i;
    }
}
