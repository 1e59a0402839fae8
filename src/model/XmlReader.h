#pragma once

// Reads an XML document that came from outside into the element tree the program works on
// (juce::XmlElement), through expat, a parser made for untrusted input, and keeps the limits an
// outside document must stay within while the tree is built:
//  - no document type declaration (expat would expand its entities and could read its external
//    subset; no document of ours has one), so no entity but XML's five predefined ones;
//  - at most maxDepth levels of elements (every reader of the tree, and JUCE's writer, descends
//    one call per level), maxAttributes attributes on an element, and maxElements elements (text
//    pieces included) and maxAttributesInTotal attributes in the whole document, so that the
//    tree's memory stays a small multiple of the text's size;
//  - no attribute value of more than maxValueReferences character references, and no processing
//    instruction before character data inside an element: documents of either kind were refused
//    before this reader came, and stay refused.
// The tree is the one JUCE's own reader builds from the documents this program writes: the
// declaration, comments and processing instructions leave nothing behind; text that is nothing
// but white space is dropped, other text is kept whole (its white space, and the text on both
// sides of a comment, in one piece); each CDATA section is a text element of its own. JUCE's
// writer escapes a control character as a character reference ("&#1;"), which XML does not allow
// and expat refuses: such references are read as the characters they name. What follows the
// document element is read or left alone, as the caller asks.
//
// Any thread: a pure function of its arguments.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

class XmlReader
{
public:
    struct Limits
    {
        int maxDepth = 0;             // levels of elements; the document element is level 1
        int maxAttributes = 0;        // on one element
        int maxElements = 0;          // in the document, each piece of text counted as one
        int maxAttributesInTotal = 0; // in the document
        int maxValueReferences = 0;   // character and entity references in one attribute value
    };

    /** What follows the document element: left unread (JUCE's reader stops at the end of the
        document element), or read as XML allows (comments, processing instructions, white space)
        with anything else refused. */
    enum class TextAfterDocument
    {
        ignored,
        refused
    };

    enum class Refusal
    {
        none,
        noDocument,      // no element at all (nothing, white space, comments)
        notWellFormed,   // expat's verdict, the place given in the problem
        unfinished,      // the text ends inside the document element
        endsInReference, // the text ends inside a character reference
        documentType,
        tooDeep,
        tooManyAttributes,
        tooManyElements,
        tooManyAttributesInTotal,
        repeatedAttribute,
        tooManyReferences,
        instructionBeforeText
    };

    struct Result
    {
        std::unique_ptr<juce::XmlElement> document; // null when refused
        Refusal refusal = Refusal::none;
        juce::String problem; // why, as a clause ("it is nested deeper than 64 elements")

        /** The encoding the XML declaration names ("ISO-8859-1"), empty when it names none. The
            text is read as UTF-8 whatever it names: a caller that must read a document exactly
            refuses one that names another. */
        juce::String declaredEncoding;
    };

    /** Reads the numBytes of UTF-8 text (zero bytes end nothing: they are refused as XML refuses
        them). */
    static Result read (const char* text, std::size_t numBytes, const Limits& limits, TextAfterDocument after);
};
