// The rack's slots in a patch document: the order a new document lists the slot items in, each
// slot's storage form (plain, paired with the entries older builds read, name only), empty slots
// and empty states as empty texts, states as JUCE's base-64 text, and a document's other items
// kept in their place when the slots are written again.

#include "rack/PatchSlots.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** A module with a chosen description and state. */
class DescribedModule : public fixtures::MarkingModule
{
public:
    DescribedModule (juce::String moduleName, juce::String format, juce::String identifier,
                     std::vector<float> stateValues = {})
        : MarkingModule (2, 2),
          name (std::move (moduleName)),
          formatName (std::move (format)),
          fileOrIdentifier (std::move (identifier)),
          values (std::move (stateValues))
    {
    }

    juce::String getName() override { return name; }

    void fillPluginDescription (juce::PluginDescription& d) override
    {
        d.name = name;
        d.pluginFormatName = formatName;
        d.fileOrIdentifier = fileOrIdentifier;
    }

    void getState (juce::MemoryBlock& state) override
    {
        state.replaceAll (values.data(), values.size() * sizeof (float));
    }

    const juce::String name, formatName, fileOrIdentifier;
    const std::vector<float> values;
};

using Rack = std::map<int, VSTHostProcessor::Ptr>;

PatchSlots::ModuleOfSlot modulesOf (const Rack& rack)
{
    return [&rack] (int slot) {
        const auto found = rack.find (slot);
        return found != rack.end() ? found->second : VSTHostProcessor::Ptr();
    };
}

juce::StringArray keysOf (const juce::ValueTree& tree)
{
    juce::StringArray keys;
    for (const auto& child : tree)
        keys.add (child.getType().toString());
    return keys;
}

juce::String valueOf (const juce::ValueTree& tree, const char* key)
{
    return tree.getChildWithName (key).getProperty ("value").toString();
}
} // namespace

TEST (PatchSlots, ANewDocumentListsTheSlotsInWritingOrderInTheirForms)
{
    juce::ValueTree tree ("patch");
    PatchSlots::write (tree, modulesOf ({}));

    const juce::StringArray expected {
        "midimachine1",
        "midimachine1-state",
        "midimachine2",
        "midimachine2-state",
        "midimachine3",
        "midimachine3-state",
        "midimachine4",
        "midimachine4-state",
        "instrument-32",
        "instrument-64",
        "instrument-state-32",
        "instrument-state-64",
        "instrument-effect-32",
        "instrument-effect-64",
        "instrument-effect-state-32",
        "instrument-effect-state-64",
        "stomp-effect-32",
        "stomp-effect-64",
        "stomp-effect-state-32",
        "stomp-effect-state-64",
        "amp-32",
        "amp-64",
        "amp-state-32",
        "amp-state-64",
        "amp-effect-32",
        "amp-effect-64",
        "amp-effect-state-32",
        "amp-effect-state-64",
        "amp-cabinet",
        "master-effect-32",
        "master-effect-64",
        "master-effect-state-32",
        "master-effect-state-64",
        "reverb-cabinet",
        "reverb",
        "reverb-state",
        "tool",
        "tool-state",
    };

    EXPECT_EQ (keysOf (tree).joinIntoString (" "), expected.joinIntoString (" "));

    // An empty rack is empty texts throughout.
    for (const auto& child : tree)
        EXPECT_EQ (child.getProperty ("value").toString(), "") << child.getType().toString();
}

TEST (PatchSlots, ModulesAreStoredByDisplayNameWithTheirStatesAsBase64Text)
{
    Rack rack;
    rack[0] = new DescribedModule ("Transposer", "MidiMachine", "Transposer", std::vector<float> (5, 0.0f));
    rack[5] = new DescribedModule ("MDA Piano", "Built-in", "MDA Piano", { 0.5f, 1.0f });
    rack[8] = new DescribedModule ("Tube Amp", "Built-in", "Tube Amp"); // an empty state
    rack[10] = new DescribedModule ("Cabinet 1", "Built-in", "1_1801053456648607582", { 0.5f });
    rack[13] = new DescribedModule ("Reverb", "Reverb", "12345", { 1.0f });

    juce::ValueTree tree ("patch");
    PatchSlots::write (tree, modulesOf (rack));

    EXPECT_EQ (valueOf (tree, "midimachine1"), "Transposer");
    EXPECT_TRUE (valueOf (tree, "midimachine1-state").startsWith ("20."));

    EXPECT_EQ (valueOf (tree, "instrument-32"), "MDA Piano");
    EXPECT_EQ (valueOf (tree, "instrument-64"), "MDA Piano");
    EXPECT_EQ (valueOf (tree, "instrument-state-32"), "8.....+....9C");
    EXPECT_EQ (valueOf (tree, "instrument-state-64"), "8.....+....9C");

    EXPECT_EQ (valueOf (tree, "amp-64"), "Tube Amp");
    EXPECT_EQ (valueOf (tree, "amp-state-64"), ""); // not "0."

    // A built-in impulse response is named with its identifier; the slot stores no state.
    EXPECT_EQ (valueOf (tree, "amp-cabinet"), "Cabinet 1 (1_1801053456648607582)");
    EXPECT_FALSE (tree.getChildWithName ("amp-cabinet-state").isValid());

    EXPECT_EQ (valueOf (tree, "reverb"), "Reverb");
    EXPECT_EQ (valueOf (tree, "reverb-state"), "4....f+.");
}

TEST (PatchSlots, WritingAgainUpdatesInPlaceAndKeepsTheDocumentsOtherItems)
{
    auto tree = juce::ValueTree::fromXml ("<patch><master-wet value=\"0.5\"/><amp-64 value=\"Old\"/>"
                                          "<description value=\"kept\"/></patch>");

    Rack rack;
    rack[8] = new DescribedModule ("Direct", "Built-in", "Direct");
    PatchSlots::write (tree, modulesOf (rack));

    const auto keys = keysOf (tree);
    EXPECT_EQ (keys[0], "master-wet");
    EXPECT_EQ (keys[1], "amp-64");
    EXPECT_EQ (keys[2], "description");
    EXPECT_EQ (keys.size(), 3 + 38 - 1); // every slot item once, "amp-64" in its old place
    EXPECT_EQ (valueOf (tree, "amp-64"), "Direct");
    EXPECT_EQ (valueOf (tree, "master-wet"), "0.5");
}

TEST (PatchSlots, TheReaderTakesPairsFromTheirNewerEntriesAndTheOthersFromTheirKeys)
{
    const auto tree = juce::ValueTree::fromXml ("<patch>"
                                                "<instrument value=\"Bare key\"/>"
                                                "<amp-32 value=\"Older\"/><amp-64 value=\"Newer\"/>"
                                                "<amp-state-64 value=\"8.....+....9C\"/>"
                                                "<amp-cabinet value=\"Cab\"/><amp-cabinet-state value=\"s\"/>"
                                                "<reverb value=\"Hall\"/>"
                                                "</patch>");

    struct Case
    {
        const char* key;
        const char* name;
        const char* state;
    };

    const Case cases[] = {
        { "instrument", "", "" }, // a pair slot has no bare key
        { "amp", "Newer", "8.....+....9C" },
        { "amp-cabinet", "Cab", "s" }, // older documents' state is still handed on
        { "reverb", "Hall", "" },
        { "tool", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto stored = PatchSlots::read (tree, *RackSlots::find (c.key));
        EXPECT_EQ (stored.name, c.name) << c.key;
        EXPECT_EQ (stored.stateText, c.state) << c.key;
    }
}
