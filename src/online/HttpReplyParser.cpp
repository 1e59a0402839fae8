/*
 * Turns the bytes of a connection into a status, a body length and a stream of body bytes, driven
 * by one state variable. feed() loops over its input and, by state, gives it either to readLine(),
 * which gathers text up to a line feed for handleLine() to dispatch, or to readBody(), which
 * passes bytes to the sink. The line handlers choose the next state, and startBody() decides how
 * the body ends once the header fields are known. The caller has to call finish() when the
 * connection closes, because a body without an announced end is completed there.
 */
#include "online/HttpReplyParser.h"

#include <algorithm>

namespace
{
constexpr int noContentStatus = 204;
constexpr int notModifiedStatus = 304;
constexpr int switchingProtocolsStatus = 101;
constexpr size_t maxContentLengthDigits = 18; // below 2^63
constexpr size_t maxChunkSizeDigits = 15;     // below 2^60

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

int hexValue (char c) noexcept
{
    if (isDigit (c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isOptionalWhitespace (char c) noexcept
{
    return c == ' ' || c == '\t';
}

/** The token characters of RFC 9110, which a field name is made of. */
bool isTokenCharacter (char c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c))
        return true;

    static constexpr const char* others = "!#$%&'*+-.^_`|~";
    return c != '\0' && std::string (others).find (c) != std::string::npos;
}

// The second loop stops at start, so text made of blanks alone gives an empty string.
std::string trimWhitespace (const std::string& text)
{
    size_t start = 0, end = text.size();

    while (start < end && isOptionalWhitespace (text[start]))
        ++start;
    while (end > start && isOptionalWhitespace (text[end - 1]))
        --end;

    return text.substr (start, end - start);
}

// Folds the ASCII letters by hand, so the result does not depend on the locale.
bool equalsIgnoringCase (const std::string& a, const char* b)
{
    const auto length = std::char_traits<char>::length (b);

    if (a.size() != length)
        return false;

    for (size_t i = 0; i < length; ++i)
    {
        const auto lower = [] (char c) { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; };

        if (lower (a[i]) != lower (b[i]))
            return false;
    }

    return true;
}
} // namespace

HttpReplyParser::HttpReplyParser (BodySink bodySink, int64_t maxBody)
    : sink (std::move (bodySink)),
      maxBodyBytes (maxBody)
{
}

// An interim reply does not make this true, since its end leads back to State::statusLine. It
// turns false again if the reply fails in its body.
bool HttpReplyParser::hasHeaders() const noexcept
{
    return state != State::statusLine && state != State::headers && state != State::failed;
}

void HttpReplyParser::feed (const uint8_t* data, size_t size)
{
    // One piece can hold several lines and body parts, so the state is looked at again on each
    // turn. Each turn uses at least one byte: readLine() takes what there is, and the counted body
    // states are entered with remaining above zero. That is what ends the loop.
    while (size > 0 && state != State::complete && state != State::failed)
    {
        size_t used = 0;

        switch (state)
        {
            case State::fixedBody:
            case State::chunkData:
            case State::closeDelimitedBody:
                used = readBody (data, size);
                break;

            default:
            {
                bool lineComplete = false;
                used = readLine (data, size, lineComplete);

                // readLine() may have failed with lineComplete set. handleLine() then reaches its
                // default case and changes no state.
                if (lineComplete)
                    handleLine();
                break;
            }
        }

        data += used;
        size -= used;
    }
}

void HttpReplyParser::finish()
{
    // Both final states are left alone, so calling this twice is harmless and an earlier failure
    // keeps its reason.
    if (state == State::closeDelimitedBody)
        state = State::complete;
    else if (state != State::complete && state != State::failed)
        fail (Failure::truncated);
}

size_t HttpReplyParser::readLine (const uint8_t* data, size_t size, bool& lineComplete)
{
    // A line may be spread over several calls: a part without a line feed is appended to the line
    // member, and the next call goes on from there.
    const auto* end = std::find (data, data + size, (uint8_t) '\n');
    lineComplete = end != data + size;
    const auto taken = (size_t) (end - data);
    const auto used = taken + (lineComplete ? 1 : 0);

    // Trailers draw on the same budget as the header section, and interim replies do too, as
    // headerBytes is not reset. Chunk size lines are left out, so a long body of many chunks
    // cannot use the budget up.
    const auto inHeaderSection = state == State::statusLine || state == State::headers || state == State::trailers;

    if (inHeaderSection)
        headerBytes += used;

    // Tested before the append, so the stored line stays within maxLineBytes even if no line feed
    // ever comes. With 8190 bytes held, a further 3 make 8193 and fail.
    if (line.size() + taken > maxLineBytes || (inHeaderSection && headerBytes > maxHeaderBytes))
    {
        fail (inHeaderSection ? Failure::headerTooLarge : Failure::badChunk);
        return size;
    }

    line.append (reinterpret_cast<const char*> (data), taken);
    return used;
}

void HttpReplyParser::handleLine()
{
    // The carriage return is removed from the assembled line because it may have arrived in an
    // earlier piece than the line feed. A line ended by a line feed alone is accepted too.
    if (! line.empty() && line.back() == '\r')
        line.pop_back();

    switch (state)
    {
        case State::statusLine:
            handleStatusLine();
            break;
        case State::headers:
            handleHeaderLine();
            break;
        case State::chunkSize:
            handleChunkSizeLine();
            break;
        // After the counted bytes of a chunk just the line end may follow; other text there means
        // that the size and the data disagree.
        case State::chunkDataEnd:
            if (line.empty())
                state = State::chunkSize;
            else
                fail (Failure::badChunk);
            break;
        // Trailer fields are dropped unread; the empty line after them ends the reply.
        case State::trailers:
            if (line.empty())
                state = State::complete;
            break;
        default:
            break;
    }

    line.clear();
}

void HttpReplyParser::handleStatusLine()
{
    // "HTTP/1.x 200 reason", the reason optional.
    const auto& l = line;
    // The length test comes first because it guards the indexes up to 11. "HTTP/1.1 200" has
    // exactly 12 characters and passes, while "HTTP/1.1 2000" fails on its thirteenth.
    const auto wellFormed = l.size() >= 12 && l.compare (0, 7, "HTTP/1.") == 0 && isDigit (l[7]) && l[8] == ' '
                            && isDigit (l[9]) && isDigit (l[10]) && isDigit (l[11]) && (l.size() == 12 || l[12] == ' ');

    const auto code = wellFormed ? (l[9] - '0') * 100 + (l[10] - '0') * 10 + (l[11] - '0') : 0;

    // A malformed line has code 0 and is caught here as well. 101 is refused although it is a 1xx
    // code: after it the connection speaks another protocol, so no final reply would follow.
    if (code < 100 || code > 599 || code == switchingProtocolsStatus)
    {
        fail (Failure::malformedStatusLine);
        return;
    }

    // status stays 0 for an interim reply, which is how handleHeaderLine() tells its fields from
    // those of the final reply. The ninth interim reply fails.
    if (code < 200)
    {
        if (++interimReplies > maxInterimReplies)
        {
            fail (Failure::malformedStatusLine);
            return;
        }
    }
    else
    {
        status = code;
    }

    state = State::headers;
}

void HttpReplyParser::handleHeaderLine()
{
    if (line.empty())
    {
        // The end of an interim reply's header section: the real reply follows.
        if (status == 0)
            state = State::statusLine;
        else
            startBody();
        return;
    }

    const auto colon = line.find (':');

    // The token test also refuses a blank before the colon and a continuation line that starts
    // with white space.
    if (colon == std::string::npos || colon == 0
        || ! std::all_of (line.begin(), line.begin() + (long) colon, isTokenCharacter))
    {
        fail (Failure::malformedHeader);
        return;
    }

    // Comes after the syntax check, so a malformed interim field still fails the reply, while its
    // Content-Length has no effect on the real one.
    if (status == 0)
        return; // a field of an interim reply

    const auto name = line.substr (0, colon);
    const auto value = trimWhitespace (line.substr (colon + 1));

    if (equalsIgnoringCase (name, "Content-Length"))
    {
        // Digits alone are allowed, which rules out signs and lists such as "5, 5". The limit on
        // their number keeps std::stoll from throwing.
        if (value.empty() || value.size() > maxContentLengthDigits
            || ! std::all_of (value.begin(), value.end(), isDigit))
        {
            fail (Failure::badContentLength);
            return;
        }

        const auto length = (int64_t) std::stoll (value);

        // A repeated field is accepted if it gives the same number: "5" and "05" agree, "5" and
        // "6" fail.
        if (sawContentLength && length != contentLength)
        {
            fail (Failure::badContentLength);
            return;
        }

        sawContentLength = true;
        contentLength = length;
    }
    else if (equalsIgnoringCase (name, "Transfer-Encoding"))
    {
        // Only the last coding decides how the body ends; any coding but chunked runs to the close.
        const auto lastComma = value.rfind (',');
        // "gzip, chunked" yields "chunked", and "chunked, gzip" yields "gzip". If the field is
        // repeated, the later one decides.
        const auto lastCoding = trimWhitespace (lastComma == std::string::npos ? value : value.substr (lastComma + 1));
        chunked = equalsIgnoringCase (lastCoding, "chunked");
        transferCoded = true;
    }
}

void HttpReplyParser::startBody()
{
    // These statuses have no body whatever the fields say, so the reply is complete without
    // waiting for more bytes.
    if (status == noContentStatus || status == notModifiedStatus)
    {
        contentLength = 0;
        state = State::complete;
        return;
    }

    // A transfer coding overrides Content-Length, and the length is reset so that
    // getContentLength() does not report a number that was not used.
    if (transferCoded)
    {
        contentLength = -1;
        state = chunked ? State::chunkSize : State::closeDelimitedBody;
        return;
    }

    if (! sawContentLength)
    {
        state = State::closeDelimitedBody;
        return;
    }

    // An announced length over the cap fails before the sink gets a single byte. Bodies without a
    // length are held to the cap in readBody().
    if (maxBodyBytes != noLimit && contentLength > maxBodyBytes)
    {
        fail (Failure::bodyTooLarge);
        return;
    }

    remaining = contentLength;
    // A zero length completes here, since no body byte would come to move the state on and
    // finish() would report a truncated reply.
    state = contentLength == 0 ? State::complete : State::fixedBody;
}

void HttpReplyParser::handleChunkSizeLine()
{
    // Hexadecimal digits, then optional white space and extensions after ";", which are ignored.
    size_t digits = 0;
    int64_t size = 0;

    while (digits < line.size() && hexValue (line[digits]) >= 0)
    {
        if (++digits > maxChunkSizeDigits)
        {
            fail (Failure::badChunk);
            return;
        }

        // For "1a3" the size goes 1, then 1 * 16 + 10 = 26, then 26 * 16 + 3 = 419. Leading zeros
        // count towards the digit limit.
        size = size * 16 + hexValue (line[digits - 1]);
    }

    auto rest = digits;
    while (rest < line.size() && isOptionalWhitespace (line[rest]))
        ++rest;

    // "5 ;x" is accepted; an empty line, ";x" and "5 x" are not.
    if (digits == 0 || (rest < line.size() && line[rest] != ';'))
    {
        fail (Failure::badChunk);
        return;
    }

    if (size == 0)
    {
        state = State::trailers;
        return;
    }

    remaining = size;
    state = State::chunkData;
}

size_t HttpReplyParser::readBody (const uint8_t* data, size_t size)
{
    auto count = (int64_t) size;

    // Bytes past the end of the body or chunk are left for feed() to hand to the next state: with
    // 3 remaining and 10 given, 3 are used and 7 go on.
    if (state != State::closeDelimitedBody)
        count = std::min (count, remaining);

    // Tested before the sink is called, so the sink gets no more than maxBodyBytes in total. The
    // piece that would cross the cap is dropped whole.
    if (maxBodyBytes != noLimit && bodyBytes + count > maxBodyBytes)
    {
        fail (Failure::bodyTooLarge);
        return size;
    }

    // Calling an empty std::function throws, so without a sink the bytes are just counted.
    if (sink)
        sink (data, (size_t) count);

    bodyBytes += count;

    if (state != State::closeDelimitedBody)
    {
        remaining -= count;

        if (remaining == 0)
            state = state == State::fixedBody ? State::complete : State::chunkDataEnd;
    }

    return (size_t) count;
}

// Final: feed() and finish() do nothing in State::failed, so the first reason stands. The status
// and the byte count stay readable.
void HttpReplyParser::fail (Failure reason)
{
    state = State::failed;
    failure = reason;
    line.clear();
}

const char* HttpReplyParser::describe (Failure reason) noexcept
{
    switch (reason)
    {
        case Failure::none:
            return "no failure";
        case Failure::malformedStatusLine:
            return "malformed status line";
        case Failure::malformedHeader:
            return "malformed header field";
        case Failure::headerTooLarge:
            return "header section too large";
        case Failure::badContentLength:
            return "invalid Content-Length";
        case Failure::badChunk:
            return "invalid chunk";
        case Failure::bodyTooLarge:
            return "reply larger than allowed";
        case Failure::truncated:
            return "connection closed before the reply was complete";
    }

    return "unknown failure";
}
