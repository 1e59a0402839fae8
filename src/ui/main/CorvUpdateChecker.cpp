#include "ui/main/CorvUpdateChecker.h"

#include "model/Edition.h"
#include "ui/main/MainComponent.h"
#include "ui/main/UpdatePackage.h"

#include <algorithm>

CorvUpdateChecker::CorvUpdateChecker (UpdateCheckerThread& threadToPoll, const UiContext& contextToUse)
    : thread (threadToPoll),
      context (contextToUse)
{
    auto& session = context.getSession();
    juce::String problem;
    endpoints = UpdateEndpoints::fromEnvironment (problem);

    if (problem.isNotEmpty())
        session.writeLog ("Warning: " + problem);

    // A loopback run talks to its test server and to nothing else.
    if (endpoints.isLoopbackOverride())
        HttpConnection::setLoopbackOnly (true);

    if (endpoints.checksForUpdates())
        session.writeLog ("Update URL: " + endpoints.getVersionFileUrl());
}

CorvUpdateChecker::~CorvUpdateChecker()
{
    stopTimer();
}

void CorvUpdateChecker::start()
{
    if (started)
        return;

    started = true;

    if (! endpoints.checksForUpdates())
        return;

    const auto settings = UpdateCheckerThread::makeSettings (endpoints.getVersionFileUrl(),
                                                             context.getSession().getProgramVersion(), buildEdition);

    if (settings.ownVersion == 0)
        return;

    thread.start (settings);
    startTimer (intervalMs);
}

void CorvUpdateChecker::addWindow (MainComponent& window)
{
    if (std::find (windows.begin(), windows.end(), &window) == windows.end())
        windows.push_back (&window);
}

void CorvUpdateChecker::removeWindow (MainComponent& window)
{
    windows.erase (std::remove (windows.begin(), windows.end(), &window), windows.end());
}

bool CorvUpdateChecker::isTrusted (const UpdateMessage& message, const UpdateEndpoints& endpoints,
                                   const juce::String& productName)
{
    switch (message.kind())
    {
        case UpdateMessage::Kind::newVersion:
        {
            const auto& update = static_cast<const UpdateCheckerNewVersionMessage&> (message);
            return endpoints.acceptsServer (update.server)
                   && UpdatePackage::fileNameFor (productName, update.version).isNotEmpty();
        }
        case UpdateMessage::Kind::sampleBank:
            return endpoints.acceptsBankDownload (
                static_cast<const UpdateCheckerSampleBankMessage&> (message).record.download);
        case UpdateMessage::Kind::failed:
        case UpdateMessage::Kind::instruments:
        case UpdateMessage::Kind::latest:
            break;
    }

    return true;
}

void CorvUpdateChecker::timerCallback()
{
    if (done || ! thread.isFinished())
        return;

    stopTimer();
    done = true;

    auto& session = context.getSession();

    while (auto message = thread.takeMessage())
    {
        if (isTrusted (*message, endpoints, context.getHost().getProductName()))
            messages.push_back (message);
        else
            session.writeLog ("UpdateChecker: dropped an untrusted "
                              + message->describe().substring (0, maxDescriptionInLog));
    }

    for (const auto& message : messages)
    {
        if (message->kind() == UpdateMessage::Kind::instruments)
        {
            if (auto* downloads = context.getDownloads())
                downloads->setInstrumentsSetting (
                    static_cast<const UpdateCheckerBlacklistMessage&> (*message).instruments);
        }
        else if (message->kind() == UpdateMessage::Kind::failed)
        {
            failed = true;
            session.writeLog (errorPrefix + static_cast<const UpdateCheckerFailedMessage&> (*message).error);
        }
    }

    // A window may close while another takes the list (the download row's dialog).
    const auto open = windows;

    for (auto* window : open)
        if (std::find (windows.begin(), windows.end(), window) != windows.end())
            window->takeUpdateResults (*this, true);
}
