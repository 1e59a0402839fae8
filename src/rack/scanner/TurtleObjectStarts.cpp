#include "rack/scanner/TurtleObjectStarts.h"

#include "rack/scanner/TurtleFollower.h"

#include <serd/serd.h>

#include <cstdio>
#include <cstring>

namespace
{
using TurtleObjectStarts::Verdict;

/** True for a byte that begins no term, and no whitespace or comment (which the reader passes over
    before an object): any ASCII byte but a letter, a digit and those of "<_[(\"'+-.:)" (the last
    ends a collection), whitespace and "#". A byte of a multi-byte character may begin a prefixed
    name. */
bool beginsNoTerm (unsigned char byte)
{
    if (byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
        return false;

    return byte != 0 && std::strchr ("<_[(\"'+-.:)#\t\n\r ", byte) == nullptr;
}

int noStreamError (void*)
{
    return 0;
}

SerdStatus quiet (void*, const SerdError*)
{
    return SERD_SUCCESS;
}

/** What the second reader is handed in place of the byte: a term read as an object only where one
    begins, holding no byte that begins no term (so that no reader, whatever it makes of it, meets
    an object that begins with one there), and the node it is read as. Only a statement with that
    object made once the whole of it was handed counts, since the text may make others before. */
struct StandIn
{
    const char* text;
    SerdType type;
    const char* node;
};

/** An empty collection: it begins an object where a byte that begins no term would, wherever the
    reader decides by the byte what to read on, but for four bytes, which the term before may take
    as its own: "@" and "^" after a literal (its language or datatype), "%" and "\\" in the local part
    of a prefixed name (an escape). */
constexpr StandIn emptyCollection { "()", SERD_URI, "http://www.w3.org/1999/02/22-rdf-syntax-ns#nil" };
/** For "%" and "\\": a name of the empty prefix, which the local part of a name takes as its own as
    it takes those, and which begins an object wherever they would but after the verb "a" (of which
    it makes a longer name) and after the prefix of a name (where they begin no object either). */
constexpr StandIn emptyPrefixName { ":q", SERD_CURIE, ":q" };
constexpr const char* rdfTypeIri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

/** The second reader's text: a space (so that a statement that begins with a byte of a multi-byte
    character is not taken for a byte-order mark), the statement up to the byte, then the stand-in
    (none: the end of the text). */
struct Probe
{
    const std::string& text;
    std::size_t next, end;
    bool leadingSpace;
    const StandIn* standIn;
    std::size_t standInHanded = 0;
    bool ended = false;
    bool found = false;
    /** Whether the statement found has the verb rdf:type as an IRI (the verb "a"). */
    bool ofType = false;
};

std::size_t readProbe (void* buffer, std::size_t, std::size_t, void* stream)
{
    auto& probe = *static_cast<Probe*> (stream);
    char byte;

    if (probe.leadingSpace)
    {
        probe.leadingSpace = false;
        byte = ' ';
    }
    else if (probe.next < probe.end)
        byte = probe.text[probe.next++];
    else if (probe.standIn != nullptr && probe.standInHanded < std::strlen (probe.standIn->text))
        byte = probe.standIn->text[probe.standInHanded++];
    else
    {
        probe.ended = true;
        return 0;
    }

    *static_cast<char*> (buffer) = byte;
    return 1;
}

bool isNode (const SerdNode* node, SerdType type, const char* text)
{
    return node != nullptr && node->type == type && node->n_bytes == std::strlen (text)
           && std::memcmp (node->buf, text, node->n_bytes) == 0;
}

SerdStatus onStandInStatement (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode*,
                               const SerdNode* predicate, const SerdNode* object, const SerdNode*, const SerdNode*)
{
    auto& probe = *static_cast<Probe*> (handle);

    if (probe.standInHanded == std::strlen (probe.standIn->text)
        && isNode (object, probe.standIn->type, probe.standIn->node))
    {
        probe.found = true;
        probe.ofType = isNode (predicate, SERD_URI, rdfTypeIri);
    }

    return SERD_SUCCESS;
}

/** A literal without language or datatype, made once the text has ended: the literal's closing
    quote was the text's last byte, and the reader looked at the end of the text for its language or
    datatype. */
SerdStatus onLiteralAtEnd (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode*, const SerdNode*,
                           const SerdNode* object, const SerdNode* datatype, const SerdNode* language)
{
    auto& probe = *static_cast<Probe*> (handle);

    if (probe.ended && object != nullptr && object->type == SERD_LITERAL && datatype == nullptr && language == nullptr)
        probe.found = true;

    return SERD_SUCCESS;
}

struct ProbeResult
{
    bool found, ofType;
};

/** Reads the text's statement from start to at, then the stand-in (or the end), with the sink. */
ProbeResult readWithStandIn (const std::string& text, std::size_t start, std::size_t at, const StandIn* standIn,
                             SerdStatementSink sink)
{
    // At the text's start the reader passes over a byte-order mark, as the first reader did.
    Probe probe { text, start, at, start > 0, standIn };
    auto* reader = serd_reader_new (SERD_TURTLE, &probe, nullptr, nullptr, nullptr, sink, nullptr);
    serd_reader_set_strict (reader, true);
    serd_reader_set_error_sink (reader, quiet, nullptr);
    serd_reader_start_source_stream (reader, readProbe, noStreamError, &probe, (const uint8_t*) "probe", 1);
    serd_reader_read_chunk (reader);
    serd_reader_end_stream (reader);
    serd_reader_free (reader);
    return { probe.found, probe.ofType };
}

/** True when the reader, having read the text's statement from start to at, would begin an object
    at at with the byte there. spent grows by what the readings cost. */
bool readsObjectAt (const std::string& text, std::size_t start, std::size_t at, std::size_t& spent)
{
    const auto byte = text[at];
    const auto read = [&] (const StandIn* standIn, SerdStatementSink sink) {
        spent += at - start + 4;
        return readWithStandIn (text, start, at, standIn, sink);
    };

    const auto collection = read (&emptyCollection, onStandInStatement);

    if (! collection.found)
        return false;

    // Not after a literal that takes the byte as its language or datatype.
    if (byte == '@' || byte == '^')
        return ! read (nullptr, onLiteralAtEnd).found;

    // Not in the local part of a name, which takes the byte as an escape: there the name of the
    // empty prefix is taken too, and so is it after the verb "a", where the byte begins an object.
    if (byte == '%' || byte == '\\')
        return collection.ofType || read (&emptyPrefixName, onStandInStatement).found;

    return true;
}

/** The first reader's text, handed one byte at a time, each byte that begins no term checked
    first; it ends (the reader then stops) at a byte found. */
struct Walk
{
    const std::string& text;
    std::size_t budget;
    std::size_t next = 0, statementStart = 0, spent = 0;
    Verdict verdict = Verdict::clean;
    TurtleFollower follower {};
    /** Where the follower is lost: the depth it last knew, with the brackets opened since and not
        closed, whatever they were in. */
    std::size_t depthWhereLost = 0;
};

/** How deep the byte the follower has just taken lies. */
std::size_t depthAfter (Walk& walk, unsigned char byte, std::size_t depthBefore, bool wasLost)
{
    if (! walk.follower.isLost())
        return walk.follower.getDepth();

    if (! wasLost)
        walk.depthWhereLost = depthBefore;

    if (byte == '[' || byte == '(')
        ++walk.depthWhereLost;
    else if ((byte == ']' || byte == ')') && walk.depthWhereLost > 0)
        --walk.depthWhereLost;

    return walk.depthWhereLost;
}

std::size_t readWalked (void* buffer, std::size_t, std::size_t, void* stream)
{
    auto& walk = *static_cast<Walk*> (stream);

    if (walk.verdict != Verdict::clean || walk.next >= walk.text.size())
        return 0;

    const auto byte = (unsigned char) walk.text[walk.next];
    const auto depthBefore = walk.follower.getDepth();
    const bool wasLost = walk.follower.isLost();
    const auto step = walk.follower.take (byte);

    if (depthAfter (walk, byte, depthBefore, wasLost) > TurtleObjectStarts::maxDepth)
        walk.verdict = Verdict::tooDeep;
    else if (beginsNoTerm (byte) && step != TurtleFollower::Step::passed)
    {
        // Where the follower says an object begins, or does not know: the reader has the last word.
        if (walk.spent + 3 * (walk.next - walk.statementStart + 4) > walk.budget)
            walk.verdict = Verdict::overBudget;
        else if (readsObjectAt (walk.text, walk.statementStart, walk.next, walk.spent))
            walk.verdict = Verdict::objectWithoutTerm;
    }

    if (walk.verdict != Verdict::clean)
        return 0;

    *static_cast<char*> (buffer) = (char) byte;
    ++walk.next;
    return 1;
}

/** The one thing the first reader carries from one statement to the next that the second reader,
    new for each statement, lacks: whether it has renamed a blank node (a name "b" and a digit,
    which it makes "B" and a digit, since it names its own blank nodes "b" and a number). A later
    name "B" and a digit is then an error of the first reader alone, after which it may go on
    (within brackets it passes over what it could not read) where the second one does not: the
    text is refused there. */
SerdStatus onWalkError (void* handle, const SerdError* error)
{
    auto& walk = *static_cast<Walk*> (handle);

    // Past a fault the reader may go on where the follower would not.
    walk.follower.lose();

    if (error->status == SERD_ERR_ID_CLASH && walk.verdict == Verdict::clean)
    {
        walk.verdict = Verdict::blankNodeClash;
        walk.next = walk.next > 0 ? walk.next - 1 : 0;
    }

    return SERD_SUCCESS;
}

TurtleObjectStarts::Result resultAt (Verdict verdict, const std::string& text, std::size_t offset)
{
    TurtleObjectStarts::Result result { verdict, offset, 1, 1 };

    for (std::size_t i = 0; i < offset; ++i)
    {
        if (text[i] == '\n')
        {
            ++result.line;
            result.column = 1;
        }
        else
            ++result.column;
    }

    return result;
}
} // namespace

TurtleObjectStarts::Result TurtleObjectStarts::check (const std::string& text)
{
    if (const auto nul = text.find ('\0'); nul != std::string::npos)
        return resultAt (Verdict::holdsNul, text, nul);

    Walk walk { text, text.size() * budgetBytesPerByte + baseBudgetBytes };
    auto* reader = serd_reader_new (SERD_TURTLE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    serd_reader_set_strict (reader, true);
    serd_reader_set_error_sink (reader, onWalkError, &walk);
    serd_reader_start_source_stream (reader, readWalked, noStreamError, &walk, (const uint8_t*) "text", 1);

    // A statement at a time, each begun at the byte the reader looks at (the one last handed to
    // it, or the first), which the second reader then starts from, and the follower too (lost or
    // not, it is set right there). The reader stops at the first fault, and at the end of the
    // text.
    while (serd_reader_read_chunk (reader) == SERD_SUCCESS)
    {
        walk.statementStart = walk.next - 1;
        walk.follower.restartBetweenStatements();
        walk.follower.take ((unsigned char) walk.text[walk.statementStart]);
    }

    serd_reader_end_stream (reader);
    serd_reader_free (reader);
    auto result = walk.verdict == Verdict::clean ? Result {} : resultAt (walk.verdict, text, walk.next);
    result.spent = walk.spent;
    return result;
}

std::string TurtleObjectStarts::describe (const Result& result, const std::string& text)
{
    if (result.verdict == Verdict::clean)
        return {};

    const auto where = "line " + std::to_string (result.line) + ", column " + std::to_string (result.column) + ": ";

    switch (result.verdict)
    {
        case Verdict::holdsNul:
            return where + "a NUL byte, which no text holds";
        case Verdict::objectWithoutTerm:
        {
            const auto byte = (unsigned char) text[result.offset];
            char shown[16];
            std::snprintf (shown, sizeof (shown), byte > ' ' && byte < 0x7f ? "'%c'" : "the byte 0x%02X", byte);
            return where + "an object begins with " + shown + ", which begins no term";
        }
        case Verdict::blankNodeClash:
            return where + "a blank node named B and a digit after one named b and a digit";
        case Verdict::overBudget:
            return where + "the statements are too long to be checked";
        case Verdict::tooDeep:
            return where + "more than " + std::to_string (TurtleObjectStarts::maxDepth)
                   + " blank nodes and collections are open at once";
        case Verdict::clean:
            break;
    }

    return {};
}
