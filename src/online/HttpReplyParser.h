#pragma once

// Reads an HTTP/1.x reply as it arrives from the server, in pieces of any size: the status line,
// the header fields and the body, whose end is given by Content-Length, by chunked transfer
// coding, or by the server closing the connection. Interim 1xx replies are skipped. The body is
// handed to a sink piece by piece, so a large download is never copied.
//
// Everything the server sends is outside data and is bounded: the status line and header
// section (maxHeaderBytes), each line (maxLineBytes), the number of interim replies, chunk sizes,
// and the body (the cap given to the constructor: a longer body fails the reply instead of being
// read). A reply that breaks the grammar, or a connection that ends before the body is complete,
// fails; a failed or unfinished reply never counts as a reply.
//
// Threads: one parser belongs to one thread at a time (the download client's request thread).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class HttpReplyParser
{
public:
    enum class Failure
    {
        none,
        malformedStatusLine,
        malformedHeader,
        headerTooLarge,
        badContentLength,
        badChunk,
        bodyTooLarge,
        truncated, // the connection ended before the reply was complete
    };

    using BodySink = std::function<void (const uint8_t* data, size_t size)>;

    static constexpr size_t maxHeaderBytes = 32 * 1024;
    static constexpr size_t maxLineBytes = 8 * 1024;
    static constexpr int maxInterimReplies = 8;
    static constexpr int64_t noLimit = -1;

    /** A parser that hands body bytes to the sink and fails a body longer than maxBodyBytes
        (noLimit: any length). */
    explicit HttpReplyParser (BodySink sink, int64_t maxBodyBytes = noLimit);

    /** Reads the next bytes of the connection. Bytes after a complete reply are ignored; after a
        failure nothing more is read. */
    void feed (const uint8_t* data, size_t size);

    /** The server closed the connection: this completes a body that runs until the close, and
        fails any reply that was not complete. */
    void finish();

    bool isComplete() const noexcept { return state == State::complete; }
    bool hasFailed() const noexcept { return state == State::failed; }
    Failure getFailure() const noexcept { return failure; }

    /** True once the header section of the final reply has been read. */
    bool hasHeaders() const noexcept;

    /** The status code of the final reply, 0 until its status line has been read. */
    int getStatus() const noexcept { return status; }

    /** The body length the server announced, or -1 when it announced none (chunked or until the
        close). Meaningful once hasHeaders(). */
    int64_t getContentLength() const noexcept { return contentLength; }

    /** Body bytes handed to the sink so far. */
    int64_t getBodyBytes() const noexcept { return bodyBytes; }

    static const char* describe (Failure failure) noexcept;

private:
    enum class State
    {
        statusLine,
        headers,
        fixedBody,
        closeDelimitedBody,
        chunkSize,
        chunkData,
        chunkDataEnd,
        trailers,
        complete,
        failed,
    };

    BodySink sink;
    const int64_t maxBodyBytes;
    State state = State::statusLine;
    Failure failure = Failure::none;
    std::string line;
    size_t headerBytes = 0;
    int interimReplies = 0;
    int status = 0;
    int64_t contentLength = -1;
    int64_t remaining = 0; // of the fixed body or the current chunk
    int64_t bodyBytes = 0;
    bool chunked = false, transferCoded = false, sawContentLength = false;

    size_t readLine (const uint8_t* data, size_t size, bool& lineComplete);
    void handleLine();
    void handleStatusLine();
    void handleHeaderLine();
    void startBody();
    void handleChunkSizeLine();
    size_t readBody (const uint8_t* data, size_t size);
    void fail (Failure reason);
};
