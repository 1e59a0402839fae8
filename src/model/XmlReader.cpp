#include "model/XmlReader.h"

#include "model/ExpatParser.h"
#include "model/XmlStandIns.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using Refusal = XmlReader::Refusal;

//==============================================================================
bool isAllWhitespace (const std::string& text)
{
    for (const auto c : text)
    {
        if ((juce::uint8) c >= 0x80)
            return ! juce::String::fromUTF8 (text.data(), (int) text.size()).containsNonWhitespaceChars();

        if (c != ' ' && (c < '\t' || c > '\r'))
            return false;
    }

    return true;
}

/** Where byte index of text lies, as "line 3, column 5", after linesBefore lines that were not read. */
juce::String describePlace (std::string_view text, std::size_t index, std::ptrdiff_t linesBefore)
{
    index = std::min (index, text.size());
    const auto before = text.substr (0, index);
    const auto lines = linesBefore + std::count (before.begin(), before.end(), '\n');
    const auto lineStart = before.rfind ('\n');
    const auto column = lineStart == std::string_view::npos ? index : index - lineStart - 1;
    return "line " + juce::String ((juce::int64) lines + 1) + ", column " + juce::String ((juce::int64) column + 1);
}

/** Whether the text ends inside a character reference: its last '&' starts "&#" with no ';' after. */
bool endsInsideCharacterReference (std::string_view text)
{
    const auto ampersand = text.rfind ('&');
    return ampersand != std::string_view::npos && XmlStandIns::startsWith (text, ampersand, "&#")
           && text.find (';', ampersand) == std::string_view::npos;
}

//==============================================================================
class TreeBuilder
{
public:
    /** What expat reads, as it reads it. */
    struct Source
    {
        std::string_view text;
        std::ptrdiff_t linesBefore = 0; // lines left out before the text (white space)
        bool anyReference = false;      // the text holds an ampersand
        bool standIns = false;          // references to escaped characters were turned into stand-ins
    };

    TreeBuilder (XML_Parser parserToUse, const Source& source, const XmlReader::Limits& limitsToUse,
                 XmlReader::TextAfterDocument afterToUse)
        : parser (parserToUse),
          text (source.text),
          linesBefore (source.linesBefore),
          anyReference (source.anyReference),
          standIns (source.standIns),
          limits (limitsToUse),
          after (afterToUse)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characterData);
        XML_SetCdataSectionHandler (parser, startCdata, endCdata);
        XML_SetProcessingInstructionHandler (parser, processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, startDocumentType);
        XML_SetXmlDeclHandler (parser, xmlDeclaration);
    }

    XmlReader::Result finish (bool parsed)
    {
        XmlReader::Result result;

        if (refusal != Refusal::none)
        {
            result.refusal = refusal;
            result.problem = problem;
        }
        else if (document != nullptr && (parsed || after == XmlReader::TextAfterDocument::ignored))
        {
            result.document = std::move (document);
            result.declaredEncoding = declaredEncoding;
        }
        else
        {
            describeError (result);
        }

        return result;
    }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children; // attached when it closes
    };

    static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    void refuse (Refusal why, const juce::String& reason)
    {
        if (refusal == Refusal::none)
        {
            refusal = why;
            problem = reason;
        }

        XML_StopParser (parser, XML_FALSE);
    }

    bool stopped() const { return refusal != Refusal::none || document != nullptr; }

    bool countElement()
    {
        if (++numElements > limits.maxElements)
            refuse (Refusal::tooManyElements, "it holds more than " + juce::String (limits.maxElements) + " elements");

        return refusal == Refusal::none;
    }

    /** The text of a value or of character data; a CDATA section's text is taken as it stands, as
        its references were (XmlStandIns leaves sections alone). */
    juce::String toText (std::string bytes, bool section = false) const
    {
        if (standIns && ! section)
            XmlStandIns::restore (bytes);

        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    void addText (std::string bytes, bool section = false)
    {
        if (countElement())
            open.back().children.emplace_back (
                juce::XmlElement::createTextElement (toText (std::move (bytes), section)));
    }

    /** Ends the piece of text read so far: text that is only white space is dropped. */
    void endText()
    {
        if (! pendingText.empty() && ! isAllWhitespace (pendingText))
            addText (std::move (pendingText));

        pendingText.clear();
    }

    /** The most references in one attribute value of the start tag just read. A reference to a
        character beyond ASCII does not count: JUCE's writer writes every such character so. */
    int countValueReferences() const
    {
        const auto start = (std::size_t) XML_GetCurrentByteIndex (parser);
        const auto tag = text.substr (std::min (start, text.size()), (std::size_t) XML_GetCurrentByteCount (parser));

        if (tag.find ('&') == std::string_view::npos)
            return 0;

        char quote = 0;
        int inValue = 0, most = 0;

        for (std::size_t i = 0; i < tag.size(); ++i)
        {
            const auto c = tag[i];

            if (quote == 0 && (c == '"' || c == '\''))
            {
                quote = c;
                inValue = 0;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            else if (quote != 0 && c == '&')
            {
                const auto reference = XmlStandIns::startsWith (tag, i, "&#")
                                           ? XmlStandIns::readCharacterReference (tag, i)
                                           : std::nullopt;

                if (! reference.has_value() || reference->first < 0x80)
                    most = std::max (most, ++inValue);
            }
        }

        return most;
    }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& builder = of (userData);

        if (builder.stopped())
            return;

        builder.endText();
        builder.instructionBefore = false;
        const auto& limits = builder.limits;

        if ((int) builder.open.size() >= limits.maxDepth)
            return builder.refuse (Refusal::tooDeep,
                                   "it is nested deeper than " + juce::String (limits.maxDepth) + " elements");

        int count = 0;

        while (attributes[count * 2] != nullptr)
            ++count;

        if (count > limits.maxAttributes)
            return builder.refuse (Refusal::tooManyAttributes,
                                   "an element has more than " + juce::String (limits.maxAttributes) + " attributes");

        if ((builder.numAttributes += count) > limits.maxAttributesInTotal)
            return builder.refuse (Refusal::tooManyAttributesInTotal,
                                   "it holds more than " + juce::String (limits.maxAttributesInTotal) + " attributes");

        if (count > 0 && builder.anyReference && builder.countValueReferences() > limits.maxValueReferences)
            return builder.refuse (Refusal::tooManyReferences,
                                   "its attribute values hold too many character references (more than "
                                       + juce::String (limits.maxValueReferences) + " in one value)");

        if (! builder.countElement())
            return;

        const juce::CharPointer_UTF8 tag (name);
        auto element = std::make_unique<juce::XmlElement> (tag, tag.findTerminatingNull());

        for (int i = 0; i < count; ++i)
        {
            const juce::CharPointer_UTF8 attributeName (attributes[i * 2]);
            const juce::Identifier identifier (attributeName, attributeName.findTerminatingNull());
            const auto* value = attributes[i * 2 + 1];

            element->setAttribute (identifier, builder.standIns
                                                   ? builder.toText (value)
                                                   : juce::String::fromUTF8 (value, (int) std::strlen (value)));
        }

        builder.open.push_back ({ std::move (element), {} });
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& builder = of (userData);

        if (builder.stopped())
            return;

        builder.endText();
        builder.instructionBefore = false;

        auto closed = std::move (builder.open.back());
        builder.open.pop_back();

        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement (child->release());

        if (! builder.open.empty())
        {
            builder.open.back().children.push_back (std::move (closed.element));
            return;
        }

        builder.document = std::move (closed.element);

        if (builder.after == XmlReader::TextAfterDocument::ignored)
            XML_StopParser (builder.parser, XML_FALSE);
    }

    static void XMLCALL characterData (void* userData, const XML_Char* data, int length)
    {
        auto& builder = of (userData);

        if (builder.stopped())
            return;

        if (builder.instructionBefore && ! builder.inSection)
        {
            // White space after the instruction is no part of any text.
            if (isAllWhitespace (std::string (data, (std::size_t) length)))
                return;

            return builder.refuse (Refusal::instructionBeforeText,
                                   "the parser would never finish reading it (a processing instruction before "
                                   "character data)");
        }

        builder.pendingText.append (data, (std::size_t) length);
    }

    static void XMLCALL startCdata (void* userData)
    {
        auto& builder = of (userData);

        if (builder.stopped())
            return;

        builder.endText();
        builder.instructionBefore = false;
        builder.inSection = true;
    }

    static void XMLCALL endCdata (void* userData)
    {
        auto& builder = of (userData);
        builder.inSection = false;

        if (builder.stopped())
            return;

        // A section is a text element of its own, even when it is empty.
        builder.addText (std::move (builder.pendingText), true);
        builder.pendingText.clear();
    }

    static void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        auto& builder = of (userData);

        if (builder.stopped() || builder.open.empty())
            return;

        builder.endText();
        builder.instructionBefore = true;
    }

    static void XMLCALL startDocumentType (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of (userData).refuse (Refusal::documentType, "it declares a document type");
    }

    static void XMLCALL xmlDeclaration (void* userData, const XML_Char*, const XML_Char* encoding, int)
    {
        if (encoding != nullptr)
            of (userData).declaredEncoding = juce::String::fromUTF8 (encoding);
    }

    void describeError (XmlReader::Result& result) const
    {
        const auto code = XML_GetErrorCode (parser);

        if (code == XML_ERROR_DUPLICATE_ATTRIBUTE)
        {
            result.refusal = Refusal::repeatedAttribute;
            result.problem = "an element has an attribute twice";
            return;
        }

        const bool endedEarly = code == XML_ERROR_NONE || code == XML_ERROR_NO_ELEMENTS
                                || code == XML_ERROR_UNCLOSED_TOKEN || code == XML_ERROR_PARTIAL_CHAR
                                || code == XML_ERROR_UNCLOSED_CDATA_SECTION;

        if (endedEarly && endsInsideCharacterReference (text))
        {
            result.refusal = Refusal::endsInReference;
            result.problem = "it ends inside a character reference";
        }
        else if (endedEarly && open.empty())
        {
            result.refusal = Refusal::noDocument;
            result.problem = "it holds no XML element";
        }
        else if (endedEarly)
        {
            result.refusal = Refusal::unfinished;
            result.problem = "it ends before its document element is closed";
        }
        else
        {
            result.refusal = Refusal::notWellFormed;
            result.problem = "it is not well-formed XML (" + juce::String (XML_ErrorString (code)) + " at "
                             + describePlace (text, (std::size_t) XML_GetCurrentByteIndex (parser), linesBefore) + ")";
        }
    }

    XML_Parser parser;
    std::string_view text;
    const std::ptrdiff_t linesBefore;
    const bool anyReference;
    const bool standIns;
    const XmlReader::Limits& limits;
    const XmlReader::TextAfterDocument after;

    std::vector<OpenElement> open;
    std::unique_ptr<juce::XmlElement> document;
    std::string pendingText;
    bool inSection = false;         // inside a CDATA section
    bool instructionBefore = false; // a processing instruction came last in the element
    int numElements = 0;
    int numAttributes = 0;
    juce::String declaredEncoding;

    Refusal refusal = Refusal::none;
    juce::String problem;
};

} // namespace

XmlReader::Result XmlReader::read (const char* bytes, std::size_t numBytes, const Limits& limits,
                                   TextAfterDocument after)
{
    if (numBytes > (std::size_t) std::numeric_limits<int>::max())
    {
        Result tooLong;
        tooLong.refusal = Refusal::notWellFormed;
        tooLong.problem = "it is longer than expat reads in one piece";
        return tooLong;
    }

    std::string_view text (bytes, numBytes);

    // JUCE's reader steps over white space before the declaration, which expat would refuse.
    const auto skipped = text.substr (0, std::min (text.find_first_not_of (" \t\r\n"), text.size()));
    text.remove_prefix (skipped.size());

    // Without an ampersand the text holds no reference at all: nothing to look for in it.
    const bool anyReference = text.find ('&') != std::string_view::npos;
    const auto changed = anyReference ? XmlStandIns::replace (text) : std::nullopt;

    if (changed.has_value())
        text = *changed;

    const ExpatParser parser (text.size());
    TreeBuilder::Source source;
    source.text = text;
    source.linesBefore = std::count (skipped.begin(), skipped.end(), '\n');
    source.anyReference = anyReference;
    source.standIns = changed.has_value();

    TreeBuilder builder (parser.get(), source, limits, after);

    // In one piece: expat keeps a token it has not seen the end of, and a long one (a module's
    // state in a value) would grow its buffer a piece at a time.
    return builder.finish (XML_Parse (parser.get(), text.data(), (int) text.size(), 1) == XML_STATUS_OK);
}
