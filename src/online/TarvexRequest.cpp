#include "online/TarvexRequest.h"

#include <system_error>
#include <thread>

namespace
{
constexpr const char* threadName = "TarvexClient";
}

TarvexRequest::TarvexRequest (const juce::URL& requestUrl, const Limits& requestLimits, juce::int64 presetExpectedTotal)
    : url (requestUrl),
      limits (requestLimits),
      expectedTotal (presetExpectedTotal)
{
}

TarvexRequest::~TarvexRequest() = default;

bool TarvexRequest::start()
{
    // A detached thread that owns a reference: it keeps the request alive until it has finished
    // with it, and nothing of it outlives the request. (JUCE's self-deleting thread can delete
    // itself while the thread that started it still holds the start lock inside it.) It runs at
    // the default, non-real-time priority, the lowest that a host keeping every core busy does
    // not starve.
    const Ptr self (this);

    try
    {
        std::thread ([self] {
            juce::Thread::setCurrentThreadName (threadName);
            self->run();
        }).detach();
    }
    catch (const std::system_error&)
    {
        finish (HttpConnection::Outcome::cancelled);
        return false;
    }

    return true;
}

void TarvexRequest::cancel() noexcept
{
    connection.cancel();
}

bool TarvexRequest::waitUntilEnded (int timeoutMs)
{
    return endedEvent.wait ((double) timeoutMs);
}

void TarvexRequest::run()
{
    HttpConnection::Target target;

    if (! HttpConnection::parseUrl (url.toString (true).toStdString(), target))
    {
        finish (HttpConnection::Outcome::refusedUrl);
        return;
    }

    HttpConnection::Options options;
    options.timeoutMs = limits.connectionTimeoutMs;
    options.deadlineMs = limits.deadlineMs;
    options.userAgent = HttpConnection::programUserAgent();

    auto result = HttpConnection::Outcome::cancelled;

    {
        // One growing block for the whole reply, trimmed once when the stream goes.
        juce::MemoryOutputStream sink (response, false);

        HttpReplyParser parser (
            [this, &sink] (const uint8_t* data, size_t size) {
                sink.write (data, size);
                received.fetch_add ((juce::int64) size, std::memory_order_relaxed);
            },
            limits.maxReplyBytes);

        bool announced = false;
        const auto onRead = [this, &parser, &announced] {
            if (! announced && parser.hasHeaders())
            {
                announced = true;
                expectedTotal.store (parser.getContentLength(), std::memory_order_relaxed);
            }
        };

        const auto& body = url.getPostDataAsMemoryBlock();
        result = connection.post (target, static_cast<const uint8_t*> (body.getData()), body.getSize(), options, parser,
                                  onRead);

        status = parser.getStatus();
        replyFailure = parser.getFailure();
    }

    finish (result);
}

void TarvexRequest::finish (HttpConnection::Outcome result)
{
    outcome = result;

    if (result != HttpConnection::Outcome::complete)
        response.reset();

    ended.store (true, std::memory_order_release);
    endedEvent.signal();
}

juce::String TarvexRequest::describeOutcome() const
{
    if (outcome == HttpConnection::Outcome::badReply)
        return HttpReplyParser::describe (replyFailure);

    return HttpConnection::describe (outcome);
}
