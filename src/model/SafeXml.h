#pragma once

// Reads XML that comes from outside (patch files, host states, the settings file) without handing
// JUCE's parser a document it cannot survive. The parser, and the element tree it builds (its
// destructor, ValueTree::fromXml, writing it back), descend one call per level of nesting: a
// document of fifty thousand nested elements overflows the stack and takes the host down with
// it. Before a text reaches the parser, a walk that follows the parser's own reading of it step
// by step (XmlParserWalk) measures how deep the parser would descend, and the text is refused
// when that is
// deeper than maxNestingDepth: no document this program writes comes near it. Refused as well:
// a document type declaration (its entities are expanded without bounds and its external subset
// read from files; no document of ours has one), a character reference cut short by the end of
// the text and bytes that are no UTF-8 (the parser reads past the end there), a processing
// instruction before character data inside an element (the parser loops there for ever), an
// attribute given twice (which XML forbids: a value tree reads one and writes the other back), work
// the parser would take minutes over (it
// copies an attribute's value again for each character reference in it; a value tree looks
// through an element's attributes for each one it adds), and a document longer than
// maxDocumentBytes.
//
// Any thread: plain functions of their arguments.

#include "model/XmlParserWalk.h"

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

    /** The most bytes the parser may copy while it builds attribute values (a second or so). */
    static constexpr juce::int64 maxAttributeWork = (juce::int64) 1 << 32;

    /** Why the text may not go to the parser ("nested deeper than 64 elements", ...), or empty
        when it may. */
    static juce::String findProblem (const juce::String& text);

    /** The same for a file's content, read the way JUCE's parser reads a file (UTF-8, or UTF-16
        after its byte-order mark); empty for a file that is missing. A file that is no regular
        file once links are followed (a pipe, a device, a folder, a link loop) is refused with
        the reason UserFile gives, and so is one longer than maxDocumentBytes, counted as its
        bytes are read. Settings files are checked with it before JUCE's properties file parses
        them itself. */
    static juce::String findProblem (const juce::File& file);

    /** The deepest level of nesting the parser reaches in text (0 for no element); once the
        count passes limit the scan stops and answers limit + 1. */
    static int measureNesting (juce::CharPointer_UTF8 text, int limit = maxNestingDepth);

    /** Why JUCE's writer could not write the element tree on one line (as patches, host states
        and settings values are written), or empty: an element that follows text inside its
        parent is written as if indented, and where it would start a new line (before a child
        element, before a second attribute) the single-line writer has no line ending to write
        and crashes. No document of ours mixes text and elements. Recursion as deep as the tree,
        which the checks above bound. */
    static juce::String findProblemInTree (const juce::XmlElement& element);

    /** The document element of text; null, with the reason in problem, when the checks refuse
        the text, the parser finds no document in it or the tree could not be written back
        (findProblemInTree()). */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String& problem);

    /** The same for a file (UTF-16 after its byte-order mark, else UTF-8 read by Utf8Text::decode());
        null as well when it cannot be read. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::File& file, juce::String& problem);

private:
    static XmlParserWalk::Limits getLimits (int maxDepth);
    static juce::String findProblemInText (juce::CharPointer_UTF8 text);
};
