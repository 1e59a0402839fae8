#pragma once

// Reads XML that comes from outside (patch files, host states, the settings files, the plug-in
// cache, module states) into an element tree, through the XML reader (model/XmlReader.h, expat
// underneath), with the rules every such document must keep:
//  - it is UTF-8 text (or UTF-16 after its byte-order mark, in a file) of at most
//    maxDocumentBytes;
//  - it declares no document type, is nested at most maxNestingDepth elements deep (every reader
//    of the tree and JUCE's writer descend one call per level), holds at most maxAttributes
//    attributes on an element, no attribute twice (XML forbids it: a value tree would read one
//    and write the other back), and at most maxElements elements and maxAttributesInTotal
//    attributes in all: the tree then costs no more than a few times the text's size in memory,
//    however the text is made (fifteen million empty elements in a patch of 63 MB once took
//    2.4 GB to read);
//  - its tree can be written back on one line, as patches, host states and settings values are
//    (findProblemInTree());
//  - and, as before this reader came, no attribute value holds more than maxValueReferences
//    character references and no processing instruction stands before character data inside an
//    element: JUCE's parser took minutes over the one and never finished the other.
// No document this program writes comes near any of the limits. JUCE's parser is given none of
// these texts.
//
// Any thread: plain functions of their arguments.

#include "model/XmlReader.h"

#include <juce_core/juce_core.h>

#include <memory>

class SafeXml
{
public:
    /** The deepest nesting accepted; the document element is level 1. */
    static constexpr int maxNestingDepth = 64;

    /** The longest document accepted, in bytes of text. */
    static constexpr juce::int64 maxDocumentBytes = (juce::int64) 64 * 1024 * 1024;

    /** The most attributes an element may have. */
    static constexpr int maxAttributes = 4096;

    /** The most elements (pieces of text included) a document may hold: a patch holds about a
        hundred, a settings file a few thousand at most. */
    static constexpr int maxElements = 1 << 18;

    /** The most attributes a document may hold in all. */
    static constexpr int maxAttributesInTotal = 1 << 16;

    /** The most character references an attribute value may hold. */
    static constexpr int maxValueReferences = 100000;

    /** What follows the document element. */
    using TextAfterDocument = XmlReader::TextAfterDocument;

    /** The limits above, as the reader takes them. */
    static XmlReader::Limits getLimits();

    /** Why the text is refused as a document ("it is nested deeper than 64 elements", "it is not
        well-formed XML (...)"), or empty when it reads. */
    static juce::String findProblem (const juce::String& text);

    /** The same for a file's content (UTF-16 after its byte-order mark, else UTF-8); empty for a
        file that is missing or holds two bytes or fewer (no document to check). A file that is
        no regular file once links are followed (a pipe, a device, a folder, a link loop) is
        refused with the reason UserFile gives, and so is one longer than maxDocumentBytes,
        counted as its bytes are read. */
    static juce::String findProblem (const juce::File& file);

    /** Why a text that may be a document or plain text (a settings value) breaks the rules when
        it is a document; empty for plain text and for a document that reads. */
    static juce::String findProblemInValue (const juce::String& text);

    /** Why JUCE's writer could not write the element tree on one line (as patches, host states
        and settings values are written), or empty: an element that follows text inside its
        parent is written as if indented, and where it would start a new line (before a child
        element, before a second attribute) the single-line writer has no line ending to write
        and crashes. No document of ours mixes text and elements. Recursion as deep as the tree,
        which the rules above bound. */
    static juce::String findProblemInTree (const juce::XmlElement& element);

    /** The document element of text; null, with the reason in problem, when the rules refuse the
        text, it holds no document or the tree could not be written back (findProblemInTree()). */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String& problem,
                                                    TextAfterDocument after = TextAfterDocument::ignored);

    /** The same for a file (UTF-16 after its byte-order mark, else UTF-8 read by
        Utf8Text::decode()); null as well when it cannot be read. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::File& file, juce::String& problem);

    /** The same for a file's bytes, read as the file is. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& fileContent, juce::String& problem);

private:
    static XmlReader::Result read (const char* bytes, size_t numBytes, TextAfterDocument after);
    static XmlReader::Result read (const juce::String& text, TextAfterDocument after);

    /** The tree of a reading, unless it could not be written back. */
    static std::unique_ptr<juce::XmlElement> take (XmlReader::Result result, juce::String& problem);
};
