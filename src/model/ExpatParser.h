#pragma once

// Expat parsers for the reader of outside XML (model/XmlReader.h), kept for the documents to come:
// making one (its tables, its buffers) costs about as much as reading a small document. One that
// read a long document is not kept, so that the buffers it grew go with it. Each parser taken gets
// a hash salt of its own for its tables of names, which no document's author can guess.
//
// Any thread: the kept parsers are shared under a lock; a parser taken is the taker's alone.

#include <expat.h>

#include <cstddef>

/** A parser for one document, taken from the kept ones or made, given back when it goes. */
class ExpatParser
{
public:
    /** Throws std::bad_alloc when there is no memory for a parser. */
    explicit ExpatParser (std::size_t documentBytes);
    ~ExpatParser();

    ExpatParser (const ExpatParser&) = delete;
    ExpatParser& operator= (const ExpatParser&) = delete;

    XML_Parser get() const noexcept { return parser; }

private:
    const XML_Parser parser;
    const std::size_t documentBytes;
};
