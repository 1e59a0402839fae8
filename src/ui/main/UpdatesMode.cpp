/*
 * Shows an announced version and fetches its package, driven by the client's replies. A Download
 * click goes through requestPackage() to the client, and the answer comes back through
 * dataReceived() or noResponse(). A good package reply passes through savePackage(), which records
 * its folder in saveFolder; updateStates() then derives the button, the bar and the ready label
 * from that folder and from whether the client is idle. Whatever changes either of these must
 * therefore come before updateStates(). requestPackage() disables Continue and requestEnded()
 * enables it again, so the two belong together.
 */
#include "ui/main/UpdatesMode.h"

#include "ui/bridge/Plugins.h"
#include "ui/main/CorvLoginComponent.h"
#include "ui/main/DownloadBoxTexts.h"
#include "ui/main/MainComponent.h"
#include "ui/main/UpdatePackage.h"

namespace
{
// The layout, in units of u and shares of the width W.
constexpr int newsTopUnits = 2;
constexpr int newsLineUnits = 4;
constexpr int versionsGapUnits = 4;
constexpr float versionLeftShare = 0.05f;
constexpr float currentLeftShare = 0.55f;
constexpr float versionWidthShare = 0.4f;
constexpr float versionLabelUnits = 1.5f;
constexpr int logoUnits = 2;
constexpr float actionsTopUnits = 4.5f;
constexpr int actionsLeftUnits = 3;
constexpr float actionLeftShare = 0.2f;
constexpr int actionWidthUnits = 5;
constexpr int stayWidthUnits = 20;
constexpr int lineTopUnits = 13;

// dataReceived() tells the replies apart by how their command ends: the package ending is compared
// without regard to case, the ticket check's exactly.
constexpr const char* packageEnding = ".zip";
constexpr const char* ticketCheckEnding = "/hello";

const juce::String labelFont { "Optima" };
const juce::String newsFont { "bebas" };
} // namespace

const juce::String UpdatesMode::pageName { "Updates" };

// The initialisers of client and productName read context, so context has to stay declared before
// them in the class.
UpdatesMode::UpdatesMode (MainComponent& window, const UpdateCheckerNewVersionMessage& message,
                          const juce::String& fileName, FolderFinder downloadsFolder)
    : CorvComponent (window.getStyle()),
      mainWindow (window),
      context (window.getContext()),
      client ("http://" + message.server,
              context.getDownloads() != nullptr ? context.getDownloads()->getMachineIdentifier() : juce::String()),
      newVersion (message.version),
      packageFileName (fileName),
      productName (context.getHost().getProductName()),
      findDownloadsFolder (std::move (downloadsFolder))
{
    if (auto* recognition = context.getPlugins())
        recognition->stopRecognition();

    // Nothing in the program writes the ticket: the user puts it into the settings by hand.
    client.setTicket (context.getSettings().getValue (SettingsKeys::serverSlot));
    auto& session = context.getSession();
    // The logger captures the session and not the page, so a log line touches none of the page's
    // members.
    client.setLogger ([&session] (const juce::String& line) { session.writeLog (line); });

    setName (pageName);

    for (const auto& line : message.whatsNew)
    {
        auto label = addLabel (line, {}, newsFont);
        label->setJustificationType (juce::Justification::centred);
        newsLabels.push_back (std::move (label));
    }

    newVersionLabel = addLabel ("New Version", {}, labelFont);
    newVersionLabel->setJustificationType (juce::Justification::centred);
    newVersionLogo = std::make_unique<LogoComponent> (context, newVersion);
    addAndMakeVisible (*newVersionLogo);
    getItNowLabel = addLabel ("Get it Now", {}, labelFont);
    readyLabel = addLabel (readyText, {}, labelFont);
    downloadButton = addButton (this, downloadText, "Download the new " + productName + " package");
    progressBar = std::make_unique<MCProgressBar>();
    addChildComponent (*progressBar);

    currentVersionLabel = addLabel ("Your Current Version", {}, labelFont);
    currentVersionLabel->setJustificationType (juce::Justification::centred);
    currentVersionLogo = std::make_unique<LogoComponent> (context, juce::String());
    addAndMakeVisible (*currentVersionLogo);
    stayLabel = addLabel ("Stay with the old version", {}, labelFont);
    continueButton = addButton (this, continueText, "Exit this screen...");

    // Registered only once every widget exists, because the callbacks dereference the buttons and
    // the bar without a null check. updateStates() then sets the first visibility.
    client.addListener (this);
    updateStates();
}

UpdatesMode::~UpdatesMode()
{
    if (auto* recognition = context.getPlugins())
        recognition->startRecognition();

    // A login this page opened works on its client, which goes with the page: the login goes
    // first (with an info box in front of it).
    for (int boxes = 0; boxes < 2 && login != nullptr; ++boxes)
        mainWindow.closeDialog();

    // Runs before any member is destroyed, so no reply can reach a page whose widgets are already
    // gone.
    client.removeListener (this);
}

//==============================================================================
void UpdatesMode::resized()
{
    const int u = getStyle().unitSize;
    const int w = getWidth();
    const auto uf = (float) u;
    const auto wf = (float) w;

    for (size_t i = 0; i < newsLabels.size(); ++i)
        newsLabels[i]->setBounds (0, newsTopUnits * u + newsLineUnits * u * (int) i, w, newsLineUnits * u);

    // Example with u = 20, W = 1000 and three lines of news: the lines start at 40, 120 and 200,
    // y0 is 40 + 240 + 80 = 360, the version labels are 30 high and the logos start at 390. The
    // left edges are 50 and 550, both 400 wide.
    const int y0 = newsTopUnits * u + newsLineUnits * u * (int) newsLabels.size() + versionsGapUnits * u;
    const int versionWidth = (int) (versionWidthShare * wf);
    const int labelHeight = (int) (versionLabelUnits * uf);
    const int logoTop = (int) ((float) y0 + versionLabelUnits * uf);
    const int newLeft = (int) (versionLeftShare * wf);
    const int currentLeft = (int) (currentLeftShare * wf);

    newVersionLabel->setBounds (newLeft, y0, versionWidth, labelHeight);
    newVersionLogo->setBounds (newLeft, logoTop, versionWidth, logoUnits * u);
    currentVersionLabel->setBounds (currentLeft, y0, versionWidth, labelHeight);
    currentVersionLogo->setBounds (currentLeft, logoTop, versionWidth, logoUnits * u);

    // Continuing the example: y1 = 360 + 90 + 20 = 470, left = 60 and actionLeft = 60 + 200 = 260.
    // The shared action place is (260, 470, 100, 20), and the right half repeats the row 500
    // further on, at 560 and 760.
    const int y1 = (int) ((float) y0 + actionsTopUnits * uf) + u;
    const int left = actionsLeftUnits * u;
    const int actionLeft = left + (int) (actionLeftShare * wf);
    getItNowLabel->setBounds (left, y1, w, u);

    const juce::Rectangle<int> action (actionLeft, y1, actionWidthUnits * u, u);
    downloadButton->setBounds (action);
    progressBar->setBounds (action);
    readyLabel->setBounds (action);

    const int row = getItNowLabel->getY();
    stayLabel->setBounds (left + w / 2, row, stayWidthUnits * u, u);
    continueButton->setBounds (actionLeft + w / 2, row, actionWidthUnits * u, u);

    // Kept for paint(), which takes both positions from here and computes no layout itself.
    lineTop = lineTopUnits * u;
    lineX = w / 2;
}

void UpdatesMode::paint (juce::Graphics& g)
{
    g.setColour (lineColour);

    if (getWidth() > 0)
        g.fillRect (0, lineTop, getWidth(), 1);

    // The vertical line fills what is left below lineTop; on a page no taller than that the height
    // would be zero or negative, so it is left out.
    if (getHeight() > lineTop)
        g.fillRect (lineX, lineTop, 1, getHeight() - lineTop);
}

//==============================================================================
void UpdatesMode::updateStates()
{
    // saveFolder stays a default File until savePackage() succeeds, so a package left by an
    // earlier page does not count as saved. The folder is searched anew each time: if the file has
    // been deleted since, the next call offers Download again.
    const bool saved = saveFolder != juce::File() && saveFolder.isDirectory()
                       && ! saveFolder.findChildFiles (juce::File::findFiles, false, packageFileName).isEmpty();

    const bool running = ! client.isIdle();

    // The three share one place: the bar stands in the button's while a request runs.
    downloadButton->setVisible (! saved && ! running);
    readyLabel->setVisible (saved);
    progressBar->setVisible (running);
    repaint();
}

void UpdatesMode::showLogin()
{
    CorvLoginComponent::show (mainWindow, client);

    // Remembered only if the dialog really holds the login, since the destructor closes dialogs
    // for as long as this pointer is set. As a SafePointer it becomes null by itself when the
    // login is deleted.
    if (auto* dialog = mainWindow.getDialog())
        if (dynamic_cast<CorvLoginComponent*> (dialog->getContent()) != nullptr)
            login = dialog->getContent();
}

void UpdatesMode::buttonClicked (juce::Button* button)
{
    if (button == downloadButton.get())
    {
        requestPackage();
    }
    else if (button == continueButton.get())
    {
        // The page goes at once: nothing of it may be touched after closePage().
        mainWindow.closeDialog();
        mainWindow.closePage (*this);
    }
}

// Starts the download, or the login if there is no ticket. It is reached through the Download
// button only, by the user's click or by the one dataReceived() triggers.
void UpdatesMode::requestPackage()
{
    if (client.getTicket().isEmpty())
    {
        showLogin();
        return;
    }

    if (! client.requestUserFile (UpdatePackage::serverFolder + packageFileName))
        return; // a ticket of the wrong form, or a request running

    mainWindow.repaint();
    // Disabled only after the client has accepted the request: a refused one brings no reply to
    // enable the button again. updateStates() follows the request because it asks the client
    // whether it is idle.
    continueButton->setEnabled (false);
    updateStates();
}

//==============================================================================
void UpdatesMode::requestEnded()
{
    // Whatever the reply, the user can leave the page again.
    continueButton->setEnabled (true);
    mainWindow.repaint();
}

void UpdatesMode::showInfo (const juce::String& title, const juce::String& text)
{
    mainWindow.showInfoBox (title, text);
}

void UpdatesMode::dataReceived (const juce::String& command, int status, juce::MemoryBlock& data)
{
    // Comes before the branches, so that the early return for a good reply enables Continue as
    // well.
    requestEnded();

    // Status 0 counts as success just like 200; whether the data is really a package is decided
    // later, in savePackage().
    if (status == 0 || status == 200)
    {
        if (command.endsWith (ticketCheckEnding))
        {
            // The ticket is good now: the package is asked for with it.
            downloadButton->triggerClick();
            // triggerClick() only posts the click, so this runs first and requestPackage() follows
            // in a later message.
            updateStates();
        }
        else
        {
            // After a failure too, so that the bar goes and "Download" can be clicked again.
            if (command.endsWithIgnoreCase (packageEnding))
                savePackage (data);

            updateStates();
        }

        return;
    }

    // The same status has two meanings. As the answer to the ticket check it means the ticket just
    // tried is not known, which an info box reports; as the answer to any other request it opens
    // the login to get another ticket.
    if (status == TarvexClient::unknownTicketStatus)
    {
        if (command.endsWith (TarvexClient::helloCommand))
            showInfo (DownloadBoxTexts::invalidTicketTitle, DownloadBoxTexts::invalidTicketText);
        else
            showLogin();
    }
    else if (status == DownloadBoxTexts::busyStatus)
    {
        showInfo (DownloadBoxTexts::busyTitle, DownloadBoxTexts::busyText);
    }
    else
    {
        showInfo (DownloadBoxTexts::invalidRequestTitle, DownloadBoxTexts::invalidRequestText);
    }

    // The request is over, so this puts the bar away and, with no package saved, brings Download
    // back.
    updateStates();
}

// Tries the downloads folder first and the user folder second. Only a successful save reaches the
// end, where saveFolder is set; each failure returns after its info box and leaves saveFolder and
// savedFile as they were. The caller has to run updateStates() afterwards to show the result.
void UpdatesMode::savePackage (const juce::MemoryBlock& data)
{
    auto& session = context.getSession();
    const auto downloads = findDownloadsFolder != nullptr ? findDownloadsFolder() : juce::File();
    // Chosen before the archive check because the text about a broken download already names the
    // target file.
    auto folder = downloads != juce::File() ? downloads : context.getUserFolder (updatesFolderName);

    // An error page (or anything else that is not an archive) is never written: a package saved
    // earlier under the name stays as it was.
    if (! UpdatePackage::isArchive (data))
    {
        session.writeLog ("Update: the download is no zip archive");
        showInfo (DownloadBoxTexts::brokenTitle, DownloadBoxTexts::brokenText (folder.getChildFile (packageFileName)));
        return;
    }

    auto result = UpdatePackage::save (downloads, packageFileName, data);

    if (result.failed())
    {
        session.writeLog ("Update: not saved in the downloads folder: " + result.getErrorMessage());
        // folder is switched along with the second attempt, so that the error text, saveFolder and
        // savedFile all name the place really used.
        folder = context.getUserFolder (updatesFolderName);
        result = UpdatePackage::save (folder, packageFileName, data);

        if (result.failed())
        {
            session.writeLog ("Update: not saved: " + result.getErrorMessage());
            showInfo (DownloadBoxTexts::hardDriveTitle,
                      DownloadBoxTexts::hardDriveText (folder.getChildFile (packageFileName)));
            return;
        }

        // This box reports a success in the second place, so there is no return: the folder is
        // still recorded below.
        showInfo ("Update was downloaded",
                  "However, it wasnt possible to put it in your Downloads folder (perhaps a permission problem), so it "
                  "has been downloaded to this applications data folder.");
    }

    saveFolder = folder;
    savedFile = folder.getChildFile (packageFileName);
    session.writeLog ("Update saved as " + savedFile.getFullPathName());
}

//==============================================================================
void UpdatesMode::helloResult (bool ok)
{
    if (ok)
    {
        updateStates();
        return;
    }

    // Closed before the info box opens; the other way round, closeDialog() would meet the new box
    // on top instead of the dialog below it.
    mainWindow.closeDialog();
    showInfo ("Server connection error.", "Couldn't reach server. Do you have internet connection?\nPlease try again "
                                          "later - or if the problem persist, please let us know.");
}

void UpdatesMode::renewResult (bool ok)
{
    // Unlike helloResult(), a failure here does not close the dialog, so the login can remain
    // behind the info box. The destructor's loop allows for these two layers.
    if (ok)
        updateStates();
    else
        showInfo ("Login failed",
                  "Make sure you use the same email address that you used\r\nwhen you purchased " + productName);
}

// Takes the place of dataReceived() when no answer came, so it has to do the same tidying: enable
// Continue, then refresh the button and the bar.
void UpdatesMode::noResponse()
{
    requestEnded();
    updateStates();
    showInfo ("Connection Error", "Server did not respond. Are you connected to the Internet?");
}

void UpdatesMode::progress (float fraction)
{
    progressBar->showProgress (fraction);
}
