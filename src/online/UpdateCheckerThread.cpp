#include "online/UpdateCheckerThread.h"

#include "model/VersionNumber.h"
#include "online/HttpReplyParser.h"
#include "online/UpdateFileReader.h"

#include <string>

namespace
{
constexpr const char* checkerThreadName = "UpdateChecker";

// How long start() lets a run that has finished leave its thread before it starts the next.
constexpr int finishedRunExitMs = 1000;
} // namespace

UpdateCheckerThread::UpdateCheckerThread (const juce::String& productNameToCheck)
    : juce::Thread (checkerThreadName),
      productName (productNameToCheck)
{
}

UpdateCheckerThread::~UpdateCheckerThread()
{
    signalThreadShouldExit();

    // Every wait of the connection ends at once on cancel, so the thread ends promptly. (Only a
    // host-name look-up, which cannot be interrupted, keeps it until the resolver's own
    // time-out.)
    if (connection != nullptr)
        connection->cancel();

    stopThread (-1);
}

UpdateCheckerThread::Settings UpdateCheckerThread::makeSettings (const juce::String& versionFileUrl,
                                                                 const juce::String& versionText, Edition edition)
{
    Settings result;
    result.versionFileUrl = versionFileUrl;
    result.ownVersion = parseVersionNumber (versionText);
    result.betasRankedLikeReleases = edition == Edition::guitar;
    return result;
}

bool UpdateCheckerThread::start (const Settings& settingsForRun)
{
    // A run that has set its flag has nothing left to do but leave its thread.
    if (isThreadRunning() && isFinished())
        waitForThreadToExit (finishedRunExitMs);

    if (isThreadRunning())
        return false;

    // The thread is not running: nothing writes the queue, the flag or the settings now.
    settings = settingsForRun;
    queue.clear();
    finished.store (false, std::memory_order_relaxed);
    connection = std::make_unique<HttpConnection>();

    if (startThread())
        return true;

    finished.store (true, std::memory_order_release);
    return false;
}

UpdateMessage::Ptr UpdateCheckerThread::takeMessage()
{
    UpdateMessage::Ptr message;

    if (isFinished())
        queue.read (&message, 1);

    return message;
}

void UpdateCheckerThread::run()
{
    check();
    finished.store (true, std::memory_order_release);
}

void UpdateCheckerThread::check()
{
    const auto& url = settings.versionFileUrl;
    HttpConnection::Target target;

    if (! HttpConnection::parseUrl (url.toStdString(), target))
    {
        post (new UpdateCheckerFailedMessage (notWellFormedText + url));
        return;
    }

    std::string document;
    HttpReplyParser parser (
        [&document] (const uint8_t* data, size_t size) { document.append ((const char*) data, size); }, maxFileBytes);

    HttpConnection::Options options;
    options.timeoutMs = waitLimitMs;
    options.deadlineMs = deadlineMs;
    options.userAgent = HttpConnection::programUserAgent();

    const auto outcome = connection->get (target, options, parser);

    if (outcome != HttpConnection::Outcome::complete || parser.getStatus() != 200 || document.empty())
    {
        post (new UpdateCheckerFailedMessage (downloadFailedText + url));
        return;
    }

    const UpdateFileReader::Context context { productName, settings.ownVersion, settings.betasRankedLikeReleases };

    for (auto& message : UpdateFileReader::read (document.data(), document.size(), context))
        post (std::move (message));
}

void UpdateCheckerThread::post (UpdateMessage::Ptr message)
{
    queue.post (std::move (message));
}
