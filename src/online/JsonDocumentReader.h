#pragma once

// Reads a JSON document that comes from outside (the maker's update file) into juce::var values,
// bounded where JUCE's own JSON parser is not: JUCE's parser descends one call per level of
// nesting without a limit (a megabyte of "[" overflows the stack), reads past the end of the text
// after a lone "-", and overflows a signed integer on a long run of digits. This reader:
//  - accepts exactly one object or array, with white space around it, as RFC 8259 writes it
//    (UTF-8, double-quoted strings, no comments, no trailing commas);
//  - nests at most maxDepth arrays and objects;
//  - checks every UTF-8 sequence in a string and every escape (a lone surrogate becomes U+FFFD,
//    and U+0000, which a juce::String cannot hold, is left out);
//  - gives an integer that fits an int as an int, one that fits 64 bits as an int64 and any
//    other number as a double, as JUCE's parser does, so that juce::var::toString reads them the
//    same way;
//  - keeps the last of repeated keys, and leaves out keys that are empty (a juce::Identifier
//    cannot be empty).
// Anything else (a top-level scalar, a syntax error, a document cut short) gives a void var, and
// says why ("it nests deeper than 32 levels", "it is not UTF-8 at offset 9", "it holds a NUL byte
// at offset 3", "it ends too early").
//
// Threads: a pure function; any thread.

#include <juce_core/juce_core.h>

#include <cstddef>

class JsonDocumentReader
{
public:
    /** The deepest nesting of arrays and objects read; the top level is 1. */
    static constexpr int maxDepth = 32;

    /** The document's top-level object or array, or a void var when the bytes are not one. */
    static juce::var read (const char* data, size_t size);

    /** The same, with why a void var was given ("it ends too early"); empty otherwise. */
    static juce::var read (const char* data, size_t size, juce::String& problem);
};
