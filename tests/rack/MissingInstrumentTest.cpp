// The instrument a patch misses: an SFZ bank its instrument slot names that the instrument list
// does not hold, compared by display name; other modules, listed banks and empty slots miss
// nothing.

#include "rack/MissingInstrument.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree patchWithInstrument (const juce::String& name)
{
    juce::XmlElement document ("patch");
    document.createNewChildElement ("instrument-64")->setAttribute ("value", name);
    return juce::ValueTree::fromXml (document);
}

juce::PluginDescription bank (const juce::String& name)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = "SFZ";
    description.fileOrIdentifier = "/banks/" + name;
    return description;
}

TEST (MissingInstrumentTest, NamesAnSfzBankTheInstrumentListDoesNotHold)
{
    ModuleList instruments;
    instruments.addType (bank ("Piano"));

    const struct
    {
        const char* slot;
        const char* missing;
    } cases[] = {
        { "Strings (SFZ)", "Strings (SFZ)" },
        { "Piano (SFZ)", "" },
        { "piano (SFZ)", "piano (SFZ)" }, // display names compare exactly
        { "Piano", "" },                  // not a bank
        { "Surge (VST3)", "" },
        { " (SFZ)", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findMissingInstrument (patchWithInstrument (c.slot), instruments), c.missing) << c.slot;

    EXPECT_EQ (findMissingInstrument (juce::ValueTree ("patch"), instruments), "") << "no instrument slot";

    juce::XmlElement older ("patch"); // only the other format's entry
    older.createNewChildElement ("instrument-32")->setAttribute ("value", "Strings (SFZ)");
    EXPECT_EQ (findMissingInstrument (juce::ValueTree::fromXml (older), instruments), "");
}
} // namespace
