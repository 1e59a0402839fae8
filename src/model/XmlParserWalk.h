#pragma once

// Walks a text the way JUCE's XML parser (XmlDocument) reads it, building nothing, and measures
// what the parser would do with it: how deep it would descend, whether the text declares a
// document type, whether the parser would read past the text's end (it steps over the zero that
// ends a hexadecimal character reference cut short), whether it would never finish (a processing
// instruction followed by character data inside an element sends it round in place for ever),
// how many attributes an element has, whether one of them comes twice, and how many bytes the
// parser would copy while it builds attribute values. Every branch of the walk is
// one of the parser's: the same characters end a tag, a stray character ends an element without
// its children (and what follows it is read as its parent's content), comments and processing
// instructions are skipped where the parser skips them, even inside a tag, and the name of an
// entity the parser does not know, which comes back as the name itself, is read as elements when
// it begins with '<'. The walk stops as soon as a limit is passed, so its own recursion is never
// deeper than the depth allowed. SafeXml decides what to refuse from it.
//
// Any thread: a pure function of its arguments.

#include <juce_core/juce_core.h>

class XmlParserWalk
{
public:
    struct Limits
    {
        int maxDepth = 0;                 // levels of elements (the document element is 1)
        int maxAttributes = 0;            // per element
        juce::int64 maxAttributeWork = 0; // bytes copied while attribute values are built
    };

    struct Result
    {
        int deepest = 0;                // the deepest level reached; maxDepth + 1 once past it
        bool documentType = false;      // a document type declaration (the walk stops there)
        bool pastTheEnd = false;        // the parser would read past the text's end
        bool tooManyAttributes = false; // an element has more than maxAttributes
        bool tooMuchWork = false;       // attribute values cost more than maxAttributeWork
        bool endless = false;           // the parser would never finish (it loops in place)
        bool repeatedAttribute = false; // an element has an attribute twice
    };

    /** Walks text (zero-terminated) as the parser reads a whole document. */
    static Result walk (juce::CharPointer_UTF8 text, const Limits& limits);
};
