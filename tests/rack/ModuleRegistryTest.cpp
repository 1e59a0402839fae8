/*
 * Pins the rules by which a ModuleRegistry makes modules and fills the catalogue, with a small
 * made-up registry in place of the program's own. makeRegistry fills it with built-in rows and
 * three format makers, and a module that gets made carries a name telling which of them ran.
 * madeBy then boils the outcome down to one text, so a table of cases can compare modules, errors
 * and silent failures alike. The registry tests build a fresh registry each, so a source added in
 * one does not reach another. The last two tests need no registry: they check how ModuleList
 * treats duplicates and how a display name is put together.
 */
#include "rack/ModuleRegistry.h"
#include "rack/PluginDisplayName.h"

#include "support/TestModules.h"

#include <gtest/gtest.h>

namespace
{
using Step = ModuleRegistry::CatalogueStep;
using List = ModuleCatalogue::List;
using Match = ModuleRegistry::NameMatch;

/** A module that describes itself with the name it was made under. */
class NamedModule : public fixtures::MarkingModule
{
public:
    explicit NamedModule (juce::String n, int uid = 0)
        : MarkingModule (2, 2),
          name (std::move (n)),
          uniqueId (uid)
    {
    }

    juce::String getName() override { return name; }

    // The catalogue's entries show these texts, not the names a row was registered under: the row
    // "Sustain" is listed as "sustain machine". Modules from makes() all have uid 0, so the
    // identifier must differ from module to module, or ModuleList would take them for duplicates
    // and keep one.
    void fillPluginDescription (juce::PluginDescription& d) override
    {
        d.name = name;
        d.fileOrIdentifier = name;
        d.pluginFormatName = "Built-in";
        d.uniqueId = uniqueId;
    }

    const juce::String name;
    const int uniqueId;
};

// The name is captured by value because the maker is stored in the registry and runs long after
// the argument, often a temporary, is gone.
ModuleRegistry::Maker makes (const juce::String& name)
{
    return [name] (const ModuleContext&) { return VSTHostProcessor::Ptr (new NamedModule (name)); };
}

// The description's name stays empty, so whatever the registry finds, it finds by the identifier
// and the format.
juce::PluginDescription descriptionOf (const juce::String& identifier, const juce::String& format = {})
{
    juce::PluginDescription d;
    d.fileOrIdentifier = identifier;
    d.pluginFormatName = format;
    return d;
}

// Keeps the list's order, which the catalogue tests compare as well as the contents.
juce::StringArray namesOf (const ModuleList& list)
{
    juce::StringArray names;
    for (const auto& d : list.getTypes())
        names.add (d.name);
    return names;
}

/** The name of the module a description makes, or "error: <text>", or "null". */
juce::String madeBy (const ModuleRegistry& registry, const juce::PluginDescription& d, juce::String error = {})
{
    // The error is this function's own copy: a text passed in plays the part of an earlier
    // failure, and what create writes is read back below. The module is looked at first, so an
    // error left over from before does not hide one that was made.
    const auto module = registry.create (d, {}, false, error);
    if (module != nullptr)
        return module->getName();
    return error.isNotEmpty() ? "error: " + error : juce::String ("null");
}

// The first number of a built-in is its row and the last its position within its catalogue step.
// The two disagree on purpose: "mda Piano" has row 2 and position 2, "mda ePiano" row 3 and
// position 1, and the catalogue lists the e-piano first.
ModuleRegistry makeRegistry()
{
    ModuleRegistry r;
    // Registered out of row order on purpose: the rows decide.
    r.addBuiltIn ({ 6, { "Sustain" }, Match::anyCase, makes ("sustain machine"), Step::midiMachines, 3 });
    r.addBuiltIn ({ 2, { "mda Piano", "MDA Piano" }, Match::exact, makes ("piano"), Step::instruments, 2 });
    r.addBuiltIn ({ 20, { "Tube Amp", "Tube Amp (HQ)" }, Match::exact, makes ("tube amp"), Step::effects, 4 });
    r.addBuiltIn ({ 24, { "Delay" }, Match::exact, makes ("delay"), Step::effects, 9 });
    r.addBuiltIn ({ 8, { "Bassline" }, Match::anyCase, makes ("bassline"), Step::midiMachines, 1 });
    // Without a catalogue step the module can be made by name but is not listed. Its name also
    // begins with that of another any-case row, so a match on the beginning alone could pick the
    // wrong one.
    r.addBuiltIn ({ 10, { "Bassline only" }, Match::anyCase, makes ("bassline only"), std::nullopt, 0 });
    r.addBuiltIn ({ 3, { "mda ePiano", "MDA E-Piano" }, Match::exact, makes ("e-piano"), Step::instruments, 1 });

    r.addFormat (2, { "NHX", "EQX" },
                 [] (const juce::PluginDescription& d, const ModuleContext&, bool,
                     juce::String&) -> std::optional<VSTHostProcessor::Ptr> {
                     // An optional that holds a null pointer is an answer: the search ends with no
                     // module and no text, which madeBy reports as "null".
                     if (d.fileOrIdentifier.isEmpty())
                         return VSTHostProcessor::Ptr();
                     return VSTHostProcessor::Ptr (new NamedModule ("module " + d.fileOrIdentifier));
                 });
    // A maker that fails with its own text: create must hand on that text and not put the general
    // "there is no ... module" in its place.
    r.addFormat (1, { "MidiMachine" },
                 [] (const juce::PluginDescription& d, const ModuleContext&, bool,
                     juce::String& error) -> std::optional<VSTHostProcessor::Ptr> {
                     error = "script error in " + d.fileOrIdentifier;
                     return VSTHostProcessor::Ptr();
                 });
    r.addFormat (6, { "Built-in" },
                 [] (const juce::PluginDescription& d, const ModuleContext&, bool restoring,
                     juce::String&) -> std::optional<VSTHostProcessor::Ptr> {
                     // The empty test is needed as well, since containsOnly is true for an empty
                     // string. "abc_1" has letters, so it is declined and ends in the general
                     // message, while "100_7" is taken.
                     if (! d.fileOrIdentifier.containsOnly ("0123456789_") || d.fileOrIdentifier.isEmpty())
                         return std::nullopt; // not ours: the factory goes on
                     return VSTHostProcessor::Ptr (
                         new NamedModule ((restoring ? "restored " : "impulse ") + d.fileOrIdentifier));
                 });
    return r;
}
} // namespace

//==============================================================================
TEST (ModuleRegistry, MakesAModuleByItsNameThenByItsFormatThenFails)
{
    const auto registry = makeRegistry();

    // Each expected text names the stage that answered. "Delay" with the format "VST" gives
    // "delay" because the name is tried first; "/mods/eq.so" matches no name and reaches the "EQX"
    // maker.
    const struct
    {
        const char* identifier;
        const char* format;
        const char* expected;
    } cases[] = {
        { "Sustain", "", "sustain machine" },
        { "SUSTAIN", "", "sustain machine" }, // any case
        { "sustain", "VST3", "sustain machine" },
        { "tube amp", "", "error: there is no module called \"tube amp\"" }, // exact only
        { "Tube Amp (HQ)", "", "tube amp" },
        { "Delay", "VST", "delay" }, // names come before formats
        { "mda Piano", "", "piano" },
        { "MDA E-Piano", "", "e-piano" },
        { "Bassline only", "", "bassline only" },
        { "/scripts/Octave.lua", "MidiMachine", "error: script error in /scripts/Octave.lua" },
        { "", "NHX", "null" }, // no module, no text
        { "/mods/eq.so", "EQX", "module /mods/eq.so" },
        { "1_1801053456648607582", "Built-in", "impulse 1_1801053456648607582" },
        { "abc_1", "Built-in", "error: there is no Built-in module \"abc_1\"" },
        { "Nothing", "Unknown", "error: there is no Unknown module \"Nothing\"" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (madeBy (registry, descriptionOf (c.identifier, c.format)), c.expected) << c.identifier;
}

// With an error already set, built-in names still work, but the "EQX" maker, which would otherwise
// accept this path, does not get to make a module. The earlier text comes back unchanged, without
// a second message over it.
TEST (ModuleRegistry, AnErrorOnEntryLeavesOnlyTheBuiltInNames)
{
    const auto registry = makeRegistry();

    EXPECT_EQ (madeBy (registry, descriptionOf ("Sustain"), "earlier"), "sustain machine");
    EXPECT_EQ (madeBy (registry, descriptionOf ("/mods/eq.so", "EQX"), "earlier"), "error: earlier");
    EXPECT_EQ (madeBy (registry, descriptionOf ("Nothing", "VST3"), "earlier"), "error: earlier");
}

TEST (ModuleRegistry, TellsAFormatThatAStateFollows)
{
    const auto registry = makeRegistry();
    juce::String error;
    // Calls create directly because madeBy passes false for restoring. The prefix "restored "
    // instead of "impulse " proves that the flag reached the format maker.
    const auto module = registry.create (descriptionOf ("100_7", "Built-in"), {}, true, error);
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (module->getName(), "restored 100_7");
}

TEST (ModuleRegistry, TheCatalogueListsModulesInTheOrderOfItsStepsAndPositions)
{
    auto registry = makeRegistry();
    // The script has no row or position; it comes after both built-in machines because its step
    // runs after theirs.
    registry.addSource (Step::midiMachineScripts, [] (ModuleCatalogue::Target& target, const ModuleContext&) {
        juce::PluginDescription script;
        script.name = "Octave";
        script.fileOrIdentifier = "/scripts/Octave.lua";
        target.getList (List::midiMachines).addType (script);
    });

    juce::StringArray logged;
    ModuleContext context;
    context.log = [&logged] (const juce::String& text) { logged.add (text); };

    ModuleCatalogue catalogue;
    // An entry left from before, in a list that no step here fills, so only clearing can remove
    // it.
    catalogue.getList (List::tools).addType (descriptionOf ("stale"));
    catalogue.rebuild (registry, context);

    EXPECT_EQ (namesOf (catalogue.getList (List::midiMachines)),
               juce::StringArray ({ "bassline", "sustain machine", "Octave" }));
    EXPECT_EQ (namesOf (catalogue.getList (List::instruments)), juce::StringArray ({ "e-piano", "piano" }));
    EXPECT_EQ (namesOf (catalogue.getList (List::effects)), juce::StringArray ({ "tube amp", "delay" }));
    EXPECT_EQ (catalogue.getList (List::tools).getNumTypes(), 0); // cleared
    // The headings are logged even though this registry has no source for sample banks, cabinets
    // or reverbs.
    EXPECT_EQ (logged,
               juce::StringArray ({ "Reading plugins List", "  - Sfz samplebanks", "  - Cabinets", "  - Reverbs" }));

    // The MIDI machine list alone is appended to, not cleared.
    ModuleList machines;
    machines.addType (descriptionOf ("first"));
    ModuleCatalogue::rebuildMidiMachineList (machines, registry, context);
    // The entry already there, the two listed built-in machines and the script: 1 + 2 + 1 = 4.
    EXPECT_EQ (machines.getNumTypes(), 4);
}

// Two entries are the same only if both identifier and uid agree. "a again" repeats "/a" with uid
// 1, so addType returns false and the new entry takes the first place; "/a" with uid 2, and "/b"
// with uid 1, each differ in one of the two and are appended.
TEST (ModuleList, ReplacesADuplicateInPlaceAndAppendsAnythingElse)
{
    ModuleList list;
    const auto entry = [] (const char* name, const char* identifier, int uid) {
        juce::PluginDescription d;
        d.name = name;
        d.fileOrIdentifier = identifier;
        d.uniqueId = uid;
        return d;
    };

    EXPECT_TRUE (list.addType (entry ("a", "/a", 1)));
    EXPECT_TRUE (list.addType (entry ("b", "/b", 1)));
    EXPECT_TRUE (list.addType (entry ("a other uid", "/a", 2)));
    EXPECT_FALSE (list.addType (entry ("a again", "/a", 1))); // same identifier and uid
    EXPECT_TRUE (list.addType (entry ("A upper", "/A", 1)));  // case counts

    EXPECT_EQ (namesOf (list), juce::StringArray ({ "a again", "b", "a other uid", "A upper" }));
}

TEST (PluginDisplayName, MarksHostedFormatsSoundBanksAndNumberedBuiltIns)
{
    // For "Built-in" the identifier itself goes in the brackets when it is made of digits and
    // underscores, and an empty one counts as such, giving "Name ()". A built-in with a worded
    // identifier, such as "MDA Piano", keeps its bare name.
    const struct
    {
        const char* format;
        const char* identifier;
        const char* expected;
    } cases[] = {
        { "VST", "/x.so", "Name (VST)" },    { "VST3", "/x.vst3", "Name (VST3)" },
        { "AudioUnit", "id", "Name (AU)" },  { "LV2", "urn:x", "Name (LV2)" },
        { "SFZ", "/b.sfz", "Name (SFZ)" },   { "Built-in", "1_1801053456648607582", "Name (1_1801053456648607582)" },
        { "Built-in", "", "Name ()" },       { "Built-in", "MDA Piano", "Name" },
        { "MidiMachine", "/s.lua", "Name" }, { "Cabinet", "/c.wav", "Name" },
        { "vst3", "/x.vst3", "Name" }, // formats compare exactly
    };

    for (const auto& c : cases)
    {
        juce::PluginDescription d;
        d.name = "Name";
        d.pluginFormatName = c.format;
        d.fileOrIdentifier = c.identifier;
        EXPECT_EQ (pluginDisplayName (d), c.expected) << c.format << " " << c.identifier;
    }
}
