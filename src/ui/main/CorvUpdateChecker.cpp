#include "ui/main/CorvUpdateChecker.h"

#include "ui/main/MainComponent.h"
#include "ui/main/UpdatePackage.h"

CorvUpdateChecker::CorvUpdateChecker (UpdateCheckerThread& threadToPoll, MainComponent& window)
    : thread (threadToPoll),
      mainWindow (window)
{
}

CorvUpdateChecker::~CorvUpdateChecker()
{
    stopTimer();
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

    auto& session = mainWindow.getContext().getSession();
    std::vector<UpdateMessage::Ptr> messages;

    while (auto message = thread.takeMessage())
    {
        if (isTrusted (*message, mainWindow.getUpdateEndpoints(), mainWindow.getContext().getHost().getProductName()))
            messages.push_back (message);
        else
            session.writeLog ("UpdateChecker: dropped an untrusted "
                              + message->describe().substring (0, maxDescriptionInLog));
    }

    mainWindow.getUpdateMessages() = messages;

    for (const auto& message : messages)
    {
        if (message->kind() == UpdateMessage::Kind::instruments)
        {
            if (auto* downloads = mainWindow.getContext().getDownloads())
                downloads->setInstrumentsSetting (
                    static_cast<const UpdateCheckerBlacklistMessage&> (*message).instruments);
        }
        else if (message->kind() == UpdateMessage::Kind::failed)
        {
            mainWindow.setUpdateCheckFailed (true);
            mainWindow.refresh();
            session.writeLog (errorPrefix + static_cast<const UpdateCheckerFailedMessage&> (*message).error);
        }
    }

    mainWindow.refresh();
    mainWindow.resized();

    const auto& offered = mainWindow.getUpdateEndpoints().getOfferedBank();

    if (offered.isNotEmpty())
        mainWindow.offerSampleBankDownload (offered);
}
