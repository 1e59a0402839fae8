#include "ui/main/DownloadComponent.h"

#include "online/DownloadLeftovers.h"
#include "online/SampleBankInstaller.h"
#include "online/UpdateEndpoints.h"
#include "ui/main/DownloadBoxTexts.h"
#include "ui/main/MainComponent.h"

namespace
{
constexpr const char* archiveSuffix = ".zip";
} // namespace

//==============================================================================
DownloadComponent::ProgressBarComponent::ProgressBarComponent (UiStyle& styleToUse, const float& progressToShow)
    : CorvMeterComponent (styleToUse),
      progress (progressToShow)
{
}

float DownloadComponent::ProgressBarComponent::getValue (int channel)
{
    return channel == 0 ? progress : 0.0f;
}

juce::Colour DownloadComponent::ProgressBarComponent::getColour (int, float)
{
    return getStyle().palette[(size_t) downloadMeterColourIndex];
}

//==============================================================================
DownloadComponent::DownloadComponent (MainComponent& window, const SampleBankRecord& bank)
    : CorvComponent (window.getStyle()),
      mainWindow (window),
      downloadUrl (bank.download),
      bankName (bank.name),
      client ({}, window.getContext().getDownloads() != nullptr
                      ? window.getContext().getDownloads()->getMachineIdentifier()
                      : juce::String())
{
    auto& palette = getStyle().palette;
    button = addButton (this, buttonPrefix + bankName, {});
    button->setColour (juce::TextButton::buttonColourId, palette[(size_t) buttonColourIndex]);

    const auto textColour = palette[(size_t) buttonTextColourIndex];
    button->setColour (juce::TextButton::textColourOnId,
                       juce::Colour ((juce::uint8) ((float) textColour.getRed() * buttonTextDimming),
                                     (juce::uint8) ((float) textColour.getGreen() * buttonTextDimming),
                                     (juce::uint8) ((float) textColour.getBlue() * buttonTextDimming),
                                     textColour.getAlpha()));

    meter = std::make_unique<ProgressBarComponent> (getStyle(), progressFraction);
    addChildComponent (*meter);

    auto& session = window.getContext().getSession();
    client.setLogger ([&session] (const juce::String& line) { session.writeLog (line); });
    client.addListener (this);
}

DownloadComponent::~DownloadComponent()
{
    client.removeListener (this);
    meter.reset();
    button.reset();
}

void DownloadComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    button->setBounds (0, 0, w, h);
    meter->setBounds (0, h / 3, w, h / 3);
}

//==============================================================================
void DownloadComponent::buttonClicked (juce::Button* clicked)
{
    if (clicked != button.get() || ! client.isIdle())
        return;

    if (! mainWindow.getUpdateEndpoints().acceptsBankDownload (downloadUrl))
    {
        showFailure (DownloadBoxTexts::invalidRequestTitle, DownloadBoxTexts::invalidRequestText,
                     "refused the address " + downloadUrl);
        return;
    }

    // Disabled until the reply: a second click would find the client busy.
    button->setEnabled (false);

    if (! client.sendRequest (juce::URL (downloadUrl), false))
        button->setEnabled (true);
}

void DownloadComponent::progress (float fraction)
{
    progressFraction = fraction;
    button->setVisible (false);
    meter->setVisible (true);
    meter->update();
}

void DownloadComponent::noResponse()
{
    meter->setVisible (false);
    button->setVisible (true);
    button->setEnabled (true);
    showFailure ("Download failed", "Could not download " + bankName + ". Please try again later.", {});
}

void DownloadComponent::dataReceived (const juce::String& command, int status, juce::MemoryBlock& data)
{
    meter->setVisible (false);
    button->setVisible (true);
    button->setEnabled (false);

    const auto fileName = UpdateEndpoints::fileNameOf (command);

    if (status == 0 || status == 200)
    {
        if (fileName.endsWithIgnoreCase (archiveSuffix))
            install (fileName, data);
    }
    else if (status == TarvexClient::unknownTicketStatus)
    {
        if (command.endsWith (TarvexClient::helloCommand))
            showFailure (DownloadBoxTexts::invalidTicketTitle, DownloadBoxTexts::invalidTicketText, {});
    }
    else if (status == DownloadBoxTexts::busyStatus)
    {
        showFailure (DownloadBoxTexts::busyTitle, DownloadBoxTexts::busyText, {});
    }
    else
    {
        showFailure (DownloadBoxTexts::invalidRequestTitle, DownloadBoxTexts::invalidRequestText,
                     "status " + juce::String (status));
    }
}

//==============================================================================
void DownloadComponent::showFailure (const juce::String& title, const juce::String& text, const juce::String& why)
{
    mainWindow.getContext().getSession().writeLog ("Sample bank " + bankName + ": " + title + ": " + text
                                                   + (why.isNotEmpty() ? " (" + why + ")" : juce::String()));
    mainWindow.showInfoBox (title, text);
}

bool DownloadComponent::writeData (const juce::File& file, const juce::MemoryBlock& data)
{
    // One unbuffered write, so that a short write (a full disk) fails it.
    juce::FileOutputStream output (file, 0);

    if (! output.openedOk() || ! output.write (data.getData(), data.getSize()))
        return false;

    output.flush();
    return ! output.getStatus().failed();
}

void DownloadComponent::install (const juce::String& fileName, const juce::MemoryBlock& data)
{
    const auto& context = mainWindow.getContext();
    const auto temp = context.getUserFolder (tempFolderName);
    const auto archive = temp.getChildFile (fileName);
    const auto name = UpdateEndpoints::bankNameOf (fileName);

    // The name comes from the address: it must name a folder inside the banks and nothing else.
    if (! UpdateEndpoints::isValidBankName (name))
    {
        showFailure (DownloadBoxTexts::invalidRequestTitle, DownloadBoxTexts::invalidRequestText,
                     "refused the bank name \"" + name + "\"");
        return;
    }

    if (temp == juce::File() || ! temp.isDirectory() || ! archive.isAChildOf (temp))
    {
        showFailure (DownloadBoxTexts::hardDriveTitle, DownloadBoxTexts::hardDriveText (archive), {});
        return;
    }

    // The download lives in "Temp" under a name of this process's own, claimed under its lock
    // (DownloadLeftovers) while it installs, and goes whatever the outcome; an archive an earlier
    // version kept goes with it, unless "Temp" is a link, which is never followed.
    const DownloadLeftovers::Install running;
    const DownloadLeftovers::Claim download (temp, SampleBankInstaller::downloadPrefix, "-" + fileName,
                                             DownloadLeftovers::Claim::Kind::file);
    const auto removeDownload = [&] {
        if (download.isHeld())
            download.getFile().deleteFile();

        if (archive.existsAsFile() && archive.getParentDirectory() == temp && ! temp.isSymbolicLink())
            archive.deleteFile();
    };

    if (! download.isHeld() || ! writeData (download.getFile(), data))
    {
        removeDownload();
        showFailure (DownloadBoxTexts::hardDriveTitle, DownloadBoxTexts::hardDriveText (archive), {});
        return;
    }

    const auto banks = context.getUserFolder (banksFolderName);
    const auto result = SampleBankInstaller::install (download.getFile(), banks, name);
    removeDownload();

    switch (result.outcome)
    {
        case SampleBankInstaller::Outcome::installed:
            break;
        case SampleBankInstaller::Outcome::noEntries:
            showFailure (DownloadBoxTexts::brokenTitle, DownloadBoxTexts::brokenText (archive), {});
            return;
        case SampleBankInstaller::Outcome::brokenArchive:
            showFailure (DownloadBoxTexts::brokenTitle, result.reason, {});
            return;
        case SampleBankInstaller::Outcome::writeFailed:
            showFailure (DownloadBoxTexts::hardDriveTitle, DownloadBoxTexts::hardDriveText (banks.getChildFile (name)),
                         result.reason);
            return;
        case SampleBankInstaller::Outcome::swapFailed:
            showFailure ("File Access Error",
                         "Could not overwrite some files in: " + banks.getChildFile (name).getFullPathName()
                             + ". Probably some files are opened or in use.",
                         result.reason);
            return;
    }

    if (auto* dialog = mainWindow.getDialog())
        if (auto* first = dialog->getFirstButton())
            first->setVisible (true);

    button->setButtonText (doneText);

    if (auto* downloads = context.getDownloads())
        downloads->sampleBankInstalled();
}
