// The XML reader on what JUCE's writer makes of the program's trees (patches, host states, the
// settings, the plug-in cache): every value and text reads back as it was written, control
// characters and line ends included, in the indented form with its declaration and on one line;
// and what follows the document element is read or left alone as the caller asks.

#include "model/XmlReader.h"
#include "model/SafeXml.h"

#include <gtest/gtest.h>

namespace
{
XmlReader::Result read (const juce::String& text,
                        XmlReader::TextAfterDocument after = XmlReader::TextAfterDocument::ignored)
{
    return XmlReader::read (text.toRawUTF8(), text.getNumBytesAsUTF8(), SafeXml::getLimits(), after);
}

/** Every character from U+0001 to U+007F, and a few beyond. */
juce::String everyKindOfCharacter()
{
    juce::String text;

    for (juce::juce_wchar c = 1; c < 0x80; ++c)
        text += juce::String::charToString (c);

    return text
           + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8\xef\xbf\xbe\xef\xbf\xbf"));
}
} // namespace

TEST (XmlReader, ReadsBackEveryValueAndTextJucesWriterWrites)
{
    const struct
    {
        const char* what;
        juce::String value;
    } cases[] = {
        { "plain", "Bass Jazz" },
        { "every ASCII character, control characters included", everyKindOfCharacter() },
        { "line ends of every kind", "one\r\ntwo\rthree\nfour" },
        { "tabs and spaces at both ends", "\t two  spaces \t" },
        { "markup", "<patch value=\"&amp;\"/> ]]> -->" },
        { "a noncharacter the reader may use itself", juce::String::charToString (0xfdd0) + "x" },
        { "a long state", juce::String::repeatedString ("8.....+....9C", 100000) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        juce::XmlElement patch ("patch");
        patch.setAttribute ("description", c.value);
        auto* child = patch.createNewChildElement ("instrument-64");
        child->setAttribute ("value", c.value);

        // Text inside an element is written as it is, line ends included; XML reads CR LF and a
        // lone CR as LF, as JUCE's parser did.
        auto* text = patch.createNewChildElement ("note");
        text->addTextElement (c.value);
        const auto expectedText = c.value.replace ("\r\n", "\n").replaceCharacter ('\r', '\n');

        for (const auto& written : { patch.toString(), patch.toString (juce::XmlElement::TextFormat().singleLine()),
                                     patch.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) })
        {
            const auto result = read (written);
            ASSERT_NE (result.document, nullptr) << result.problem << "\n" << written;

            EXPECT_EQ (result.document->getStringAttribute ("description"), c.value);
            EXPECT_EQ (result.document->getChildByName ("instrument-64")->getStringAttribute ("value"), c.value);

            if (c.value.containsNonWhitespaceChars())
                EXPECT_EQ (result.document->getChildByName ("note")->getAllSubText(), expectedText);
        }
    }
}

// A noncharacter the reader uses for a control character's reference reads as itself wherever it
// stands, while a reference elsewhere in the document names a control character.
TEST (XmlReader, KeepsANoncharacterInACdataSectionBesideAControlCharactersReference)
{
    const auto noncharacter = juce::String::charToString (0xfdd0);
    const auto result = read ("<patch value=\"&#1;\"><note><![CDATA[" + noncharacter + "]]></note></patch>");
    ASSERT_NE (result.document, nullptr) << result.problem;

    EXPECT_EQ (result.document->getStringAttribute ("value"), juce::String::charToString (1));
    EXPECT_EQ (result.document->getChildByName ("note")->getAllSubText(), noncharacter);
}

TEST (XmlReader, ReadsWhatFollowsTheDocumentElementOnlyWhenAsked)
{
    using After = XmlReader::TextAfterDocument;

    const struct
    {
        const char* what;
        const char* text;
        bool readWhenIgnored;
        bool readWhenRefused;
    } cases[] = {
        { "nothing", "<a/>", true, true },
        { "white space, a comment, an instruction", "<a/>\n<!-- written -->\n<?pi x?>\n", true, true },
        { "words", "<a/> words", true, false },
        { "a second document element", "<a/><a/>", true, false },
        { "a second declaration", "<a/><?xml version=\"1.0\"?>", true, false },
        { "a deep document", "<a/><b><b><b><b><b><b><b><b><b><b><b><b><b><b><b><b><b><b><b><b><b>", true, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (read (c.text, After::ignored).document != nullptr, c.readWhenIgnored) << c.what;
        EXPECT_EQ (read (c.text, After::refused).document != nullptr, c.readWhenRefused) << c.what;
    }
}

TEST (XmlReader, SaysWhereADocumentIsBroken)
{
    const struct
    {
        const char* text;
        XmlReader::Refusal refusal;
        const char* problem;
    } cases[] = {
        { "", XmlReader::Refusal::noDocument, "it holds no XML element" },
        { "  <!-- only a comment -->  ", XmlReader::Refusal::noDocument, "it holds no XML element" },
        { "<a><b></b>", XmlReader::Refusal::unfinished, "it ends before its document element is closed" },
        { "<a>&#x4", XmlReader::Refusal::endsInReference, "it ends inside a character reference" },
        { "\n\n<a>\n  <b></c>\n</a>", XmlReader::Refusal::notWellFormed,
          "it is not well-formed XML (mismatched tag at line 4, column 8)" },
        { "<a>&#0;</a>", XmlReader::Refusal::notWellFormed, "reference to invalid character number" },
        { "<a x='1' x='2'/>", XmlReader::Refusal::repeatedAttribute, "an element has an attribute twice" },
        { "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>", XmlReader::Refusal::documentType, "it declares a document type" },
    };

    for (const auto& c : cases)
    {
        const auto result = read (c.text);
        EXPECT_EQ (result.document, nullptr) << c.text;
        EXPECT_EQ (result.refusal, c.refusal) << c.text;
        EXPECT_TRUE (result.problem.contains (c.problem)) << c.text << ": " << result.problem;
    }
}
