// Outside XML read through the reader (expat underneath) with the program's rules: the tree is the
// one JUCE's own parser built from the same documents (text, white space, CDATA, references,
// comments, declarations); documents nested deeper than any real one, with a document type,
// ending inside a reference, with too many attributes or elements, or that JUCE's parser never
// finished or took minutes over, are refused, and parse() gives the reason.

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

} // namespace

TEST (SafeXml, ReadsTheTreeJucesParserReadAndTheNestingItHolds)
{
    struct Case
    {
        const char* what;
        juce::String text;
        int depth; // 0: refused as no well-formed XML
    };

    const Case cases[] = {
        { "one empty element", "<a/>", 1 },
        { "three levels", "<a><b><c/></b></a>", 3 },
        { "siblings do not add up", "<?xml version=\"1.0\"?>\n<!-- note --><a><b/><b/><b x=\"1\"/></a>", 2 },
        { "a patch", "<patch><legato value=\"40\"/><midilearn><control cc=\"21\"/></midilearn></patch>", 3 },
        { "a '>' inside a quoted value", "<a x='>'><b/></a>", 2 },
        { "tags inside character data", "<a><![CDATA[<b><b><b>]]></a>", 1 },
        { "tags inside a comment", "<a><!--<b><b><b>--></a>", 1 },
        { "white space between elements, text kept whole", "<a>\n  <b/>\n  some  text \n<c/>\n</a>", 2 },
        { "text around a comment in one piece", "<a> one <!-- two --> three </a>", 1 },
        { "a section beside text", "<a>x <![CDATA[ y ]]> z<![CDATA[]]></a>", 1 },
        { "references in text and values",
          "<a v=\"&lt;&amp;&gt;&quot;&apos;&#13;&#10;&#9;&#233;&#x1F3B8;\">&lt;b&gt;&#32;</a>", 1 },
        { "references to control characters (JUCE's writer escapes them so)", "<a v=\"&#1;&#27;&#31;\">&#8;x&#12;</a>",
          1 },
        { "line ends in text", "<a>one\r\ntwo\rthree\n</a>", 1 },
        { "UTF-8 in values and text", juce::String::fromUTF8 ("<a n=\"\xce\xbc\">\xe2\x82\xac caf\xc3\xa9</a>"), 1 },
        { "white space before the declaration", "\n  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", 1 },
        { "instructions and comments around the document", "<?pi x?><!-- c --><a/><!-- after --><?pi y?>", 1 },
        { "an instruction before an element", "<a><?pi?> <b/></a>", 2 },
        { "text after the document element is not read", "<a/>junk <b>", 1 },

        // JUCE's parser read these as something else than they say: expat refuses them.
        { "a stray quote", "<r><a x='1' ' <b><b><b></b></b></b>'></a></r>", 0 },
        { "an entity's name holding elements", "<r>&<b><b><b>;</r>", 0 },
        { "an entity unknown to XML", "<r>&nbsp;</r>", 0 },
        { "a comment inside a tag", "<a <!-- /> -->><b/></a>", 0 },
        { "'<' inside a value", "<r x='&<b><b>;'/>", 0 },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        const auto tree = SafeXml::parse (c.text, problem);

        if (c.depth == 0)
        {
            EXPECT_EQ (tree, nullptr) << c.what;
            EXPECT_TRUE (problem.contains ("not well-formed")) << c.what << ": " << problem;
            continue;
        }

        ASSERT_NE (tree, nullptr) << c.what << ": " << problem;
        EXPECT_EQ (depthOf (*tree), c.depth) << c.what;

        // JUCE's parser built the same tree from it.
        const auto juces = juce::parseXML (c.text);
        ASSERT_NE (juces, nullptr) << c.what;
        EXPECT_TRUE (tree->isEquivalentTo (juces.get(), false)) << c.what << ":\n"
                                                                << tree->toString() << "\nJUCE's:\n"
                                                                << juces->toString();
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
        { "levels behind comments in tags", repeat ("<a <!--/>-->>", 1000), "not well-formed" },
        { "levels behind a stray quote", "<r><a x='1' '" + repeat ("<b>", 1000) + "'/></r>", "not well-formed" },
        { "levels inside an entity's name", "<r>&" + repeat ("<a>", 1000) + ";</r>", "not well-formed" },
        { "many siblings", "<r>" + repeat ("<a/>", 100000) + "</r>", "" },
        { "as many elements as allowed", "<r>" + repeat ("<a/>", SafeXml::maxElements - 1) + "</r>", "" },
        { "one element more", "<r>" + repeat ("<a/>", SafeXml::maxElements) + "</r>", "more than 262144 elements" },
        { "text pieces count as elements", "<r>" + repeat ("<a/>x", SafeXml::maxElements / 2) + "</r>", "elements" },
        { "attributes in all",
          "<r>" + repeat ("<a " + attributes (16) + "/>", SafeXml::maxAttributesInTotal / 16 + 1) + "</r>",
          "more than 65536 attributes" },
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
