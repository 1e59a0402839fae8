// The reply parser on a table of server replies, each fed whole and one byte at a time: what
// counts as a complete reply, and every way a reply is refused.

#include "online/HttpReplyParser.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Failure = HttpReplyParser::Failure;

struct Result
{
    bool complete = false;
    Failure failure = Failure::none;
    int status = 0;
    std::string body;
    int64_t contentLength = -1;
};

/** Feeds the reply in pieces of pieceBytes (0: whole), then closes the connection when asked. */
Result parse (const std::string& reply, size_t pieceBytes, bool closeAfter, int64_t cap = HttpReplyParser::noLimit)
{
    Result result;
    HttpReplyParser parser ([&] (const uint8_t* data, size_t size) { result.body.append ((const char*) data, size); },
                            cap);

    const auto step = pieceBytes == 0 ? reply.size() : pieceBytes;

    for (size_t start = 0; start < reply.size(); start += step)
        parser.feed (reinterpret_cast<const uint8_t*> (reply.data()) + start, std::min (step, reply.size() - start));

    if (closeAfter)
        parser.finish();

    result.complete = parser.isComplete();
    result.failure = parser.getFailure();
    result.status = parser.getStatus();
    result.contentLength = parser.getContentLength();
    EXPECT_EQ (parser.getBodyBytes(), (int64_t) result.body.size());
    return result;
}

struct Case
{
    const char* name;
    std::string reply;
    bool closeAfter;
    bool complete;
    Failure failure;
    int status;
    std::string body;
    int64_t cap = HttpReplyParser::noLimit;
};

void runCases (const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        for (const size_t piece : { (size_t) 0, (size_t) 1, (size_t) 5 })
        {
            SCOPED_TRACE (std::string (c.name) + ", pieces of " + std::to_string (piece));
            const auto result = parse (c.reply, piece, c.closeAfter, c.cap);
            EXPECT_EQ (result.complete, c.complete);
            EXPECT_EQ (result.failure, c.failure);
            EXPECT_EQ (result.status, c.status);

            if (c.complete)
                EXPECT_EQ (result.body, c.body);
            if (c.cap != HttpReplyParser::noLimit)
                EXPECT_LE ((int64_t) result.body.size(), c.cap);
        }
    }
}
} // namespace

TEST (HttpReplyParser, ReadsTheBodyHoweverItsEndIsGiven)
{
    runCases ({
        { "length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, true, Failure::none, 200, "hello" },
        { "bytes after the body are ignored", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", false, true,
          Failure::none, 200, "ok" },
        { "bare line feeds, no reason", "HTTP/1.0 202\nContent-Length: 3\n\nabc", false, true, Failure::none, 202,
          "abc" },
        { "empty body", "HTTP/1.1 203 Busy\r\nContent-length: 0\r\n\r\n", false, true, Failure::none, 203, "" },
        { "equal repeated lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\ncontent-length: 1\r\n\r\nx", false, true,
          Failure::none, 200, "x" },
        { "until the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it", true, true, Failure::none, 200,
          "all of it" },
        { "chunks, extensions, trailers",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;name=v\r\nWiki\r\n5\r\npedia\r\nE\r\n "
          "in\r\n\r\nchunks."
          "\r\n0\r\nExpires: never\r\n\r\n",
          false, true, Failure::none, 200, "Wikipedia in\r\n\r\nchunks." },
        { "chunked wins over a length",
          "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", false,
          true, Failure::none, 200, "ab" },
        { "another coding runs to the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nzz", true, true,
          Failure::none, 200, "zz" },
        { "interim replies are skipped",
          "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Hints\r\nLink: x\r\n\r\n"
          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
          false, true, Failure::none, 200, "ok" },
        { "no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 4\r\n\r\nbody", false, true, Failure::none,
          204, "" },
        { "a redirect is a reply", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 5\r\n\r\nmoved", false, true,
          Failure::none, 302, "moved" },
    });
}

TEST (HttpReplyParser, RefusesRepliesThatBreakTheGrammar)
{
    runCases ({
        { "second major version", "HTTP/2 200 OK\r\n\r\n", true, false, Failure::malformedStatusLine, 0, "" },
        { "not HTTP", "ICY 200 OK\r\n\r\n", true, false, Failure::malformedStatusLine, 0, "" },
        { "two-digit status", "HTTP/1.1 20 OK\r\n\r\n", true, false, Failure::malformedStatusLine, 0, "" },
        { "status out of range", "HTTP/1.1 600 Odd\r\n\r\n", true, false, Failure::malformedStatusLine, 0, "" },
        { "protocol switch", "HTTP/1.1 101 Switching\r\n\r\n", true, false, Failure::malformedStatusLine, 0, "" },
        { "glued reason", "HTTP/1.1 200OK\r\n\r\n", true, false, Failure::malformedStatusLine, 0, "" },
        { "too many interim replies",
          [] {
              std::string reply;
              for (int i = 0; i < 9; ++i)
                  reply += "HTTP/1.1 100 Continue\r\n\r\n";
              return reply + "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
          }(),
          false, false, Failure::malformedStatusLine, 0, "" },
        { "field without colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", true, false, Failure::malformedHeader, 200, "" },
        { "space in a field name", "HTTP/1.1 200 OK\r\nContent Length: 1\r\n\r\nx", true, false,
          Failure::malformedHeader, 200, "" },
        { "folded field", "HTTP/1.1 200 OK\r\nX-A: 1\r\n continued\r\n\r\n", true, false, Failure::malformedHeader, 200,
          "" },
        { "length with letters", "HTTP/1.1 200 OK\r\nContent-Length: 5a\r\n\r\nhello", true, false,
          Failure::badContentLength, 200, "" },
        { "negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", true, false, Failure::badContentLength,
          200, "" },
        { "huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", true, false,
          Failure::badContentLength, 200, "" },
        { "conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxx", true, false,
          Failure::badContentLength, 200, "" },
        { "chunk size not hexadecimal", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", true, false,
          Failure::badChunk, 200, "" },
        { "chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY\r\n0\r\n\r\n",
          true, false, Failure::badChunk, 200, "" },
        { "chunk size overflowing", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000000000000\r\n", true,
          false, Failure::badChunk, 200, "" },
        { "header section too large",
          "HTTP/1.1 200 OK\r\n" +
              [] {
                  std::string fields;
                  for (int i = 0; i < 40; ++i)
                      fields += "X-Filler-" + std::to_string (i) + ": " + std::string (1000, 'f') + "\r\n";
                  return fields;
              }()
              + "\r\n",
          true, false, Failure::headerTooLarge, 200, "" },
        { "line too long", "HTTP/1.1 200 OK\r\nX-Long: " + std::string (9000, 'l') + "\r\n\r\n", true, false,
          Failure::headerTooLarge, 200, "" },
    });
}

TEST (HttpReplyParser, AConnectionThatEndsEarlyIsNoReply)
{
    runCases ({
        { "nothing", "", true, false, Failure::truncated, 0, "" },
        { "half a status line", "HTTP/1.1 2", true, false, Failure::truncated, 0, "" },
        { "headers only", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", true, false, Failure::truncated, 200, "" },
        { "short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", true, false, Failure::truncated, 200, "" },
        { "missing last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", true, false,
          Failure::truncated, 200, "" },
    });

    // Without the close, a reply in progress is neither complete nor failed.
    const auto open = parse ("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", 0, false);
    EXPECT_FALSE (open.complete);
    EXPECT_EQ (open.failure, Failure::none);
    EXPECT_EQ (open.contentLength, 10);
}

TEST (HttpReplyParser, ABodyOverItsCapIsRefusedBeforeItIsRead)
{
    constexpr int64_t cap = 64;
    const auto body = [] (size_t n) { return std::string (n, 'b'); };

    runCases ({
        { "at the cap", "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n" + body (64), false, true, Failure::none, 200,
          body (64), cap },
        { "announced over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n" + body (65), false, false,
          Failure::bodyTooLarge, 200, "", cap },
        { "chunks over the cap",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + body (64) + "\r\n1\r\nb\r\n0\r\n\r\n", true,
          false, Failure::bodyTooLarge, 200, "", cap },
        { "close-delimited over the cap", "HTTP/1.1 200 OK\r\n\r\n" + body (65), true, false, Failure::bodyTooLarge,
          200, "", cap },
    });
}
