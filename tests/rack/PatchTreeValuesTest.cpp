// The patch tree's value helpers: readers that never create a child and fall back when the child
// or its "value" is missing, the "-64" variant, int conversions of any stored kind, and writers
// that create what is missing.

#include "rack/PatchTreeValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::ValueTree makeTree()
{
    return juce::ValueTree::fromXml ("<patch>"
                                     "<description value=\"warm\"/>"
                                     "<legato value=\"250\"/>"
                                     "<velocity-curve value=\"-1.75\"/>"
                                     "<amp-state-64 value=\"QUJD\"/>"
                                     "<empty/>"
                                     "</patch>");
}

TEST (PatchTreeValues, ReadersFallBackAndNeverCreateChildren)
{
    const auto tree = makeTree();

    EXPECT_EQ (readTreeValue (tree, "description"), "warm");
    EXPECT_EQ (readTreeValue (tree, "missing"), "");
    EXPECT_EQ (readTreeValue (tree, "empty"), "");
    EXPECT_EQ (readTreeValueByKey (tree, "amp-state"), "QUJD");
    EXPECT_EQ (readTreeValueByKey (tree, "description"), "");

    EXPECT_EQ (readTreeInt (tree, "legato", 7), 250);
    EXPECT_EQ (readTreeInt (tree, "velocity-curve", 7), -1); // truncated towards zero
    EXPECT_EQ (readTreeInt (tree, "missing", 7), 7);
    EXPECT_EQ (readTreeInt (tree, "empty", 7), 7);

    EXPECT_EQ (tree.getNumChildren(), 5);
}

TEST (PatchTreeValues, IntsOfAnyTextStayWithinTheIntRange)
{
    struct Case
    {
        const char* text;
        int value;
    };

    const Case cases[] = {
        { "99999999999999999999", std::numeric_limits<int>::max() }, // not wrapped around
        { "-99999999999999999999", std::numeric_limits<int>::min() },
        { "2147483648", std::numeric_limits<int>::max() },
        { "nan", 0 },
        { "inf", std::numeric_limits<int>::max() },
        { "text", 0 },
        { "12.9", 12 },
    };

    for (const auto& c : cases)
    {
        const auto tree = juce::ValueTree::fromXml ("<patch><legato value=\"" + juce::String (c.text) + "\"/></patch>");
        EXPECT_EQ (readTreeInt (tree, "legato", 7), c.value) << c.text;
    }
}

TEST (PatchTreeValues, WritersCreateWhatIsMissing)
{
    auto tree = makeTree();

    writeTreeInt (tree, "legato", 400);
    writeTreeInt (tree, "pitch-bend-range", 5);
    setPatchValue (tree, "description", "bright");
    setPatchValue (tree, "empty", "now set");

    EXPECT_TRUE (tree.getChildWithName ("pitch-bend-range").getProperty ("value").isInt());
    EXPECT_EQ (readTreeInt (tree, "legato", 0), 400);
    EXPECT_EQ (readTreeInt (tree, "pitch-bend-range", 0), 5);
    EXPECT_EQ (readTreeValue (tree, "description"), "bright");
    EXPECT_EQ (readTreeValue (tree, "empty"), "now set");
    EXPECT_EQ (tree.getNumChildren(), 6);
}

TEST (PatchTreeValues, TheValueItselfIsFoundAndWrittenInItsOwnKind)
{
    auto tree = makeTree();

    EXPECT_EQ (findTreeValue (tree, "missing"), nullptr);
    EXPECT_EQ (findTreeValue (tree, "empty"), nullptr);
    ASSERT_NE (findTreeValue (tree, "legato"), nullptr);
    EXPECT_EQ (findTreeValue (tree, "legato")->toString(), "250");

    writeTreeValue (tree, "master-sync", 2.5);
    writeTreeValue (tree, "legato", 300);
    EXPECT_TRUE (findTreeValue (tree, "master-sync")->isDouble());
    EXPECT_EQ ((double) *findTreeValue (tree, "master-sync"), 2.5);
    EXPECT_TRUE (findTreeValue (tree, "legato")->isInt());
    EXPECT_EQ (tree.getNumChildren(), 6);
}
} // namespace
