// The XML checks before JUCE's parser: the nesting they measure is the parser's own, also where
// the parser's reading of a text differs from what the text seems to say (comments inside tags,
// a stray quote, an unknown entity whose name holds elements, character data); documents nested
// deeper than any real one, documents with a document type, a reference cut short by the end,
// and work the parser would spend minutes on are refused before the parser sees them, and
// parse() gives the reason.

#include "model/SafeXml.h"
#include "model/Utf8Text.h"

#include <gtest/gtest.h>

namespace
{
juce::String repeat (const juce::String& text, int times)
{
    juce::MemoryOutputStream result;

    for (int i = 0; i < times; ++i)
        result << text;

    return result.toString();
}

/** Attributes a0="1" a1="1" ... */
juce::String attributes (int count)
{
    juce::MemoryOutputStream text;

    for (int i = 0; i < count; ++i)
        text << "a" << i << "=\"1\" ";

    return text.toString();
}

/** Levels of elements in a parsed tree (the document element is 1). */
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;

    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = juce::jmax (deepest, depthOf (*child));

    return deepest + 1;
}

int measure (const juce::String& text)
{
    return SafeXml::measureNesting (text.getCharPointer());
}
} // namespace

TEST (SafeXml, MeasuresTheNestingTheParserReaches)
{
    struct Case
    {
        const char* what;
        juce::String text;
        int depth;
    };

    const Case cases[] = {
        { "nothing", "", 0 },
        { "one empty element", "<a/>", 1 },
        { "three levels", "<a><b><c/></b></a>", 3 },
        { "siblings do not add up", "<?xml version=\"1.0\"?>\n<!-- note --><a><b/><b/><b x=\"1\"/></a>", 2 },
        { "a patch", "<patch><legato value=\"40\"/><midilearn><control cc=\"21\"/></midilearn></patch>", 3 },
        { "a '>' inside a quoted value", "<a x='>'><b/></a>", 2 },
        { "'/>' inside a comment inside a tag", "<a <!-- /> -->><b/></a>", 2 },
        { "tags inside character data", "<a><![CDATA[<b><b><b>]]></a>", 1 },
        { "tags inside a comment", "<a><!--<b><b><b>--></a>", 1 },
        { "a stray quote ends its element, the tags behind it nest", "<r><a x='1' ' <b><b><b></b></b></b>'></a></r>",
          4 },
        { "an unknown entity's name is read as elements", "<r>&<b><b><b>;</r>", 4 },
        { "an unknown entity inside a value stays text", "<r x='&<b><b>;'/>", 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (measure (c.text), c.depth) << c.what;

        // Where the parser builds a tree, it is exactly that deep.
        if (auto tree = juce::parseXML (c.text))
            EXPECT_EQ (depthOf (*tree), c.depth) << c.what;
    }
}

TEST (SafeXml, RefusesWhatTheParserCannotSurviveAndNothingElse)
{
    const auto limit = SafeXml::maxNestingDepth;

    struct Case
    {
        const char* what;
        juce::String text;
        const char* problem; // empty: accepted
    };

    const Case cases[] = {
        { "as deep as allowed", repeat ("<a>", limit) + repeat ("</a>", limit), "" },
        { "one level deeper", repeat ("<a>", limit + 1) + repeat ("</a>", limit + 1), "nested deeper" },
        { "two hundred thousand levels", repeat ("<a>", 200000), "nested deeper" },
        { "levels behind comments in tags", repeat ("<a <!--/>-->>", 1000), "nested deeper" },
        { "levels behind a stray quote", "<r><a x='1' '" + repeat ("<b>", 1000) + "'/></r>", "nested deeper" },
        { "levels inside an entity's name", "<r>&" + repeat ("<a>", 1000) + ";</r>", "nested deeper" },
        { "many siblings", "<r>" + repeat ("<a/>", 100000) + "</r>", "" },
        { "many attributes", "<r " + attributes (SafeXml::maxAttributes) + "/>", "" },
        { "too many attributes", "<r " + attributes (SafeXml::maxAttributes + 1) + "/>", "attributes" },
        { "a value of many references", "<r a=\"" + repeat ("&lt;a&gt;", 200000) + "\"/>", "character references" },
        { "text of many references", "<r>" + repeat ("&lt;a&gt;", 200000) + "</r>", "" },
        { "a document type", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", "document type" },
        { "a character reference cut short", "<r>&#x", "character reference" },
        { "a processing instruction before character data", "<r><?pi?>text</r>", "never finish" },
        { "a processing instruction before an element", "<r><?pi?><a/></r>", "" },
        { "an attribute given twice", "<r><legato value=\"40\" value=\"500\"/></r>", "attribute twice" },
        { "two attributes of one element", "<r><legato value=\"40\" note=\"500\"/></r>", "" },
        { "bytes that are no UTF-8", juce::String::fromUTF8 ("<r a=\"\xff\"/>", 9), "not UTF-8" },
        { "bytes that read as the text's end", juce::String::fromUTF8 ("<r/>\xe0\xe0<a>", 9), "not UTF-8" },
        { "a character reference cut short in a value", "<r x='&#x", "character reference" },
    };

    for (const auto& c : cases)
    {
        const auto problem = SafeXml::findProblem (c.text);

        if (juce::String (c.problem).isEmpty())
            EXPECT_TRUE (problem.isEmpty()) << c.what << ": " << problem;
        else
            EXPECT_TRUE (problem.contains (c.problem)) << c.what << ": \"" << problem << "\"";

        juce::String parseProblem;
        const auto tree = SafeXml::parse (c.text, parseProblem);
        EXPECT_EQ (tree == nullptr, juce::String (c.problem).isNotEmpty()) << c.what;
        EXPECT_EQ (parseProblem.isEmpty(), tree != nullptr) << c.what;
    }
}

TEST (SafeXml, ReadsFilesAsTheParserDoes)
{
    const juce::TemporaryFile temporary (".xml");
    const auto& file = temporary.getFile();
    const auto deep = repeat ("<a>", 100000);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool refused;
    };

    const auto utf16 = [] (const juce::String& text, bool withMark) {
        juce::MemoryOutputStream out;
        out.writeText (text, true, withMark, nullptr);
        return out.getMemoryBlock();
    };

    const Case cases[] = {
        { "UTF-8", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()), true },
        { "UTF-8 after its byte-order mark",
          juce::MemoryBlock (("\xef\xbb\xbf" + deep.toStdString()).data(), deep.getNumBytesAsUTF8() + 3), true },
        { "UTF-16 after its byte-order mark", utf16 (deep, true), true },
        { "a shallow document", juce::MemoryBlock ("<a><b/></a>", 11), false },
        { "two bytes", juce::MemoryBlock ("<a", 2), false },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_EQ (SafeXml::findProblem (file).isNotEmpty(), c.refused) << c.what;

        juce::String problem;
        const auto tree = SafeXml::parse (file, problem);

        if (c.refused)
            EXPECT_EQ (tree, nullptr) << c.what;
    }

    EXPECT_TRUE (SafeXml::findProblem (file.getSiblingFile ("missing.xml")).isEmpty());

    juce::String problem;
    EXPECT_EQ (SafeXml::parse (file.getSiblingFile ("missing.xml"), problem), nullptr);
    EXPECT_TRUE (problem.isNotEmpty());
}

TEST (SafeXml, RefusesTreesTheSingleLineWriterCannotWrite)
{
    // JUCE's single-line writer indents what follows text, and crashes where it would break a
    // line there.
    const struct
    {
        const char* what;
        const char* text;
        bool refused;
    } cases[] = {
        { "elements inside an element after text", "<r><a>text<b><c/></b></a></r>", true },
        { "attributes of an element after text", "<r>text<b x='1' y='2'/></r>", true },
        { "deeper down", "<r><s><t>text<b><c/></b></t></s></r>", true },
        { "text between plain elements", "<r>text<b>more</b>end<c x='1'/></r>", false },
        { "elements and attributes without text", "<r><a x='1' y='2'><b><c/></b></a></r>", false },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        const auto tree = SafeXml::parse (c.text, problem);
        EXPECT_EQ (tree == nullptr, c.refused) << c.what;
        EXPECT_EQ (problem.contains ("cannot be written back"), c.refused) << c.what << ": " << problem;

        if (tree != nullptr)
            EXPECT_TRUE (tree->toString (juce::XmlElement::TextFormat().singleLine()).isNotEmpty()) << c.what;
    }
}

TEST (SafeXml, ReadsMalformedUtf8AsReplacementCharacters)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        juce::String text;
    };

    const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));

    const Case cases[] = {
        { "well formed", "<a b=\"caf\xc3\xa9\"/>", juce::String (juce::CharPointer_UTF8 ("<a b=\"caf\xc3\xa9\"/>")) },
        { "a Latin-1 byte", "<a b=\"caf\xe9\"/>", "<a b=\"caf" + replacement + "\"/>" },
        { "a lead byte at the end", "<a/>\xf0", "<a/>" + replacement },
        { "an overlong zero", "<a>\xc0\x80</a>", "<a>" + replacement + replacement + "</a>" },
        { "up to a zero byte", std::string ("<a/>\0<b/>", 9), "<a/>" },
    };

    for (const auto& c : cases)
    {
        const auto text = Utf8Text::decode (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text, c.text) << c.what;
        EXPECT_TRUE (SafeXml::findProblem (text).isEmpty()) << c.what;
    }
}
