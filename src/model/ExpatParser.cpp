#include "model/ExpatParser.h"

#include <atomic>
#include <mutex>
#include <new>
#include <random>
#include <vector>

namespace
{
/** A salt drawn once for the process and varied for each parser (expat asks the system for
    entropy for every parser otherwise, which costs as much again as reading a small document). */
unsigned long makeHashSalt()
{
    static const auto base = ((unsigned long) std::random_device {}() << 32) ^ std::random_device {}();
    static std::atomic<unsigned long> parsers { 0 };
    const auto salt = base + ++parsers * 0x9e3779b97f4a7c15ul;
    return salt != 0 ? salt : 1;
}

class ParserPool
{
public:
    ~ParserPool()
    {
        for (auto* parser : kept)
            XML_ParserFree (parser);
    }

    /** A parser for a new document, with a hash salt of its own; null when there is no memory. */
    XML_Parser take()
    {
        XML_Parser parser = nullptr;

        {
            const std::lock_guard<std::mutex> hold (lock);

            if (! kept.empty())
            {
                parser = kept.back();
                kept.pop_back();
            }
        }

        if (parser == nullptr)
            parser = XML_ParserCreate (encoding);

        if (parser != nullptr)
            XML_SetHashSalt (parser, makeHashSalt());

        return parser;
    }

    void giveBack (XML_Parser parser, std::size_t documentBytes)
    {
        if (documentBytes <= maxKeptDocumentBytes && XML_ParserReset (parser, encoding) == XML_TRUE)
        {
            const std::lock_guard<std::mutex> hold (lock);

            if (kept.size() < maxKept)
            {
                kept.push_back (parser);
                return;
            }
        }

        XML_ParserFree (parser);
    }

private:
    static constexpr std::size_t maxKept = 4;
    static constexpr std::size_t maxKeptDocumentBytes = 1 << 16;

    // The encoding is UTF-8 whatever the declaration says (the callers hand over UTF-8).
    static constexpr const char* encoding = "UTF-8";

    std::mutex lock;
    std::vector<XML_Parser> kept;
};

ParserPool& getParserPool()
{
    static ParserPool pool;
    return pool;
}
} // namespace

ExpatParser::ExpatParser (std::size_t documentBytesToRead)
    : parser (getParserPool().take()),
      documentBytes (documentBytesToRead)
{
    if (parser == nullptr)
        throw std::bad_alloc();
}

ExpatParser::~ExpatParser()
{
    getParserPool().giveBack (parser, documentBytes);
}
