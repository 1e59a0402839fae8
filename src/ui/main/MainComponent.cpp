#include "ui/main/MainComponent.h"

#include "model/RackSlot.h"
#include "model/VersionNumber.h"
#include "platform/DownloadsFolder.h"
#include "ui/editors/CorvPluginList.h"
#include "ui/editors/MidiMachineMode.h"
#include "ui/main/ControlPanelPage.h"
#include "ui/main/CorvUpdateChecker.h"
#include "ui/main/DownloadComponent.h"
#include "ui/main/EULAComponent.h"
#include "ui/main/UpdatePackage.h"
#include "ui/main/UpdatesMode.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/CorvProgramList.h"
#include "ui/toolkit/MakerWebsite.h"

namespace
{
constexpr int gapsPerUnit = 6;                  // the page starts one gap (u / 6) down
constexpr float closeButtonRightInUnits = 2.5f; // the help overlay's close button
constexpr float closeButtonTopInUnits = 0.5f;
constexpr int closeButtonSideInUnits = 2;
constexpr float fallbackDialogWidthShare = 0.5f; // a dialog without a width of its own
constexpr int fallbackDialogRows = 6;
constexpr int fallbackDialogMarginUnits = 3;
constexpr int fallbackDialogExtraPixels = 2;
const juce::String infoButtonText { "OK" };
const juce::String cancelButtonText { "Cancel" };
constexpr int customMachineEntryId = 2; // "Create custom MIDI effects..." in a MIDI machine slot's list
const juce::String sfzMarker { "(SFZ)" };
constexpr float downloadDialogHeightFactor = 0.14f;   // the row gets one and a half units
constexpr const char* downloadPagePath = "/download"; // the maker's page of every download
} // namespace

const juce::String MainComponent::componentName { "MainComponent" };

MainComponent::MainComponent (const UiContext& contextToUse, std::vector<PageRecord> pageRecords,
                              CorvUpdateChecker* updateCheckOfTheRun)
    : MainWindow (contextToUse.getStyle()),
      context (contextToUse),
      session (contextToUse.getSession()),
      pages (std::move (pageRecords)),
      updateCheck (updateCheckOfTheRun),
      closeButton (getStyle().palette[(size_t) UiStyle::markColourIndex])
{
    getStyle().setUnitSize (UiStyle::defaultUnitSize);
    setName (componentName);
    setComponentID (componentName);
    setOpaque (true);
    setWantsKeyboardFocus (true);

    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
    addChildComponent (shade);
    addKeyListener (this);

    readSettings();

    if (updateCheck != nullptr)
    {
        endpoints = updateCheck->getEndpoints();
        updateCheck->addWindow (*this);
    }
    else
    {
        juce::String problem;
        endpoints = UpdateEndpoints::fromEnvironment (problem);

        if (problem.isNotEmpty())
            session.writeLog ("Warning: " + problem);

        // A loopback run talks to its test server and to nothing else.
        if (endpoints.isLoopbackOverride())
            HttpConnection::setLoopbackOnly (true);
    }

    refresh();
    session.addBeatListener (this);
}

MainComponent::~MainComponent()
{
    session.removeBeatListener (this);

    if (updateCheck != nullptr)
        updateCheck->removeWindow (*this);

    removeKeyListener (this);
    page.reset();
    helpOverlay.reset();
    updateMessages.clear();
    pendingMessageBox.reset();
    messageBox.reset();
    dialog.reset();
}

void MainComponent::readSettings()
{
    juce::StringArray problems;
    const auto settings = WindowSettings::read (context.getSettings(), problems);

    for (const auto& problem : problems)
        session.writeLog ("Warning: setting " + problem);

    numRows = settings.numRows;
    auto& style = getStyle();
    style.shade = (float) (1.0 - settings.contrast);
    style.useBebasForLabels = settings.bebasLabels;
    getOpenModules().setSeveralVisible (settings.severalModulesVisible);
}

void MainComponent::setNumLayoutRows (int rows)
{
    numRows = juce::jlimit ((int) SettingsValues::numLines.minimum, (int) SettingsValues::numLines.maximum, rows);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (windowColour);
}

void MainComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    rowHeight = h / numRows;
    getStyle().setUnitSize (rowHeight);

    const int gap = rowHeight / gapsPerUnit;

    if (page != nullptr)
        page->setBounds (0, gap, w, h - gap);

    const auto u = (float) rowHeight;
    closeButton.setBounds ((int) ((float) w - closeButtonRightInUnits * u), (int) (closeButtonTopInUnits * u),
                           closeButtonSideInUnits * rowHeight, closeButtonSideInUnits * rowHeight);
    shade.setBounds (getLocalBounds());
}

int MainComponent::getNumRows()
{
    return (int) std::floor ((float) (getHeight() - rowHeight) / (float) rowHeight + 0.5f);
}

HelpComponent* MainComponent::showHelp (int pageIndex)
{
    return page != nullptr ? page->showHelp (pageIndex) : nullptr;
}

void MainComponent::refresh()
{
    closeButton.setVisible (helpOverlay != nullptr);

    if (auto* panel = getControlPanel())
        panel->refresh (false);
}

ControlPanelPage* MainComponent::getControlPanel() const noexcept
{
    return dynamic_cast<ControlPanelPage*> (page.get());
}

void MainComponent::handleListSelection (CorvList& list)
{
    // A choice in any other list is the list's own business: the popup closes, nothing is rebuilt.
    const bool choosesModule = dynamic_cast<CorvPluginList*> (&list) != nullptr;
    const bool choosesProgram = dynamic_cast<CorvProgramList*> (&list) != nullptr;

    if (! choosesModule && ! choosesProgram)
    {
        closeDialog();
        return;
    }

    const int slot = findRackSlot (list);
    const int selected = list.getSelectedIndex();
    const int chosenId = juce::isPositiveAndBelow (selected, list.getNumItems()) ? list.getItem (selected).id : -1;

    if (choosesModule)
    {
        // "Create custom MIDI effects..." of a MIDI machine slot's list opens the script editor
        // page in place of the panel, working in that slot.
        if (juce::isPositiveAndBelow (slot, numMidiMachineSlots) && chosenId == customMachineEntryId)
        {
            MidiMachineMode::open (*this, context, slot);
            return;
        }

        // Any other entry opens the slot's panel.
        if (slot >= 0)
            getOpenModules().setExpanded (slot, chosenId != 0);
    }

    // The slot's module or program changed: its panel is built anew, the others keep what their
    // editors hold. A program list of no rack slot has every panel rebuilt.
    if (auto* panel = getControlPanel())
    {
        if (slot >= 0)
            panel->rebuildModule (slot);
        else
            panel->refresh (true);
    }

    closeDialog();
}

int MainComponent::findRackSlot (const CorvList& list) const
{
    if (list.getRackSlot() >= 0)
        return list.getRackSlot();

    if (const auto* holder = list.getRackSlotHolder())
        for (int slot = 0; slot < numProcessedSlots; ++slot)
            if (context.getRack().getSlot (slot) == holder)
                return slot;

    return -1;
}

//==============================================================================
void MainComponent::showShadeInFront (bool closesOnClick)
{
    shade.setClosesOnClick (closesOnClick);
    shade.setVisible (true);
    shade.toFront (false);
}

void MainComponent::centre (juce::Component& box)
{
    box.setTopLeftPosition ((getWidth() - box.getWidth()) / 2, (getHeight() - box.getHeight()) / 2);
}

void MainComponent::showDialog (const juce::String& title, std::unique_ptr<juce::Component> content,
                                const juce::String& buttonText, bool closesOnClick, juce::Colour background,
                                float heightFactor)
{
    if (content == nullptr || dialog != nullptr)
        return; // one dialog at a time: the offered content goes

    showShadeInFront (closesOnClick);
    auto* shownContent = content.get();
    dialog = std::make_unique<MessageBoxComponent> (*this, title, juce::String(), 0, nullptr, std::move (content),
                                                    buttonText, juce::String(), background);
    addAndMakeVisible (*dialog);

    const int u = rowHeight;
    const int width =
        dialog->getWidth() > 0 ? dialog->getWidth() : (int) ((float) getWidth() * fallbackDialogWidthShare);
    const int height = dialog->getHeight() > 0
                           ? dialog->getHeight()
                           : (int) ((float) (fallbackDialogRows * (u + u / gapsPerUnit)) * heightFactor
                                    + (float) (fallbackDialogMarginUnits * u + fallbackDialogExtraPixels));
    dialog->setBounds ((getWidth() - width) / 2, (getHeight() - height) / 2, width, height);

    shownContent->grabKeyboardFocus();
    resized();
}

void MainComponent::showInfoBox (const juce::String& title, const juce::String& text)
{
    pendingMessageBox = std::make_unique<MessageBoxComponent> (*this, title, text, 0, nullptr, nullptr, infoButtonText,
                                                               juce::String(), dialogColour);
}

void MainComponent::showMessageBox (const juce::String& title, const juce::String& text, int dialogId,
                                    DialogListener2* listener)
{
    if ((title.isEmpty() && text.isEmpty()) || messageBox != nullptr)
        return;

    showShadeInFront (false);
    messageBox = std::make_unique<MessageBoxComponent> (*this, title, text, dialogId, listener, nullptr, infoButtonText,
                                                        cancelButtonText, dialogColour);
    addAndMakeVisible (*messageBox);
    centre (*messageBox);
    resized();
    keepFocusInFrontBox();
}

void MainComponent::closeDialog()
{
    if (messageBox != nullptr)
        messageBox.reset();
    else
        dialog.reset();

    if (messageBox != nullptr)
        shade.toBehind (messageBox.get());
    else if (dialog != nullptr)
        shade.toBehind (dialog.get());
    else
        shade.setVisible (false);

    refresh();
}

//==============================================================================
bool MainComponent::showPage (std::unique_ptr<CorvComponent> newPage, bool closeDialogs)
{
    if (helpOverlay != nullptr)
        return false;

    if (closeDialogs)
        closeDialog();

    if (dialog != nullptr || messageBox != nullptr)
        return false;

    if (page != nullptr)
    {
        auto old = std::move (page);
        removeChildComponent (old.get());
    }

    if (session.areTermsAccepted())
    {
        page = std::move (newPage);
    }
    else
    {
        newPage.reset();
        page = std::make_unique<EULAComponent> (*this, session);
        repaint();
    }

    addChildComponent (*page, 0); // behind the close button, the shade and the boxes
    page->setVisible (true);
    resized();
    return true;
}

void MainComponent::closePage (CorvComponent& pageToClose)
{
    if (page.get() != &pageToClose)
        return;

    auto old = std::move (page); // the field is empty before the page goes
    removeChildComponent (old.get());
}

void MainComponent::showHelpOverlay (std::unique_ptr<CorvComponent> overlay)
{
    helpOverlay = std::move (overlay);

    if (helpOverlay != nullptr)
    {
        addAndMakeVisible (*helpOverlay);
        closeButton.toFront (false);
    }

    refresh();
}

void MainComponent::closeSecondaryPage()
{
    helpOverlay.reset();
    closeButton.setVisible (false);
    setSetupColumnVisible (false);
    refresh();
}

//==============================================================================
void MainComponent::heartbeat()
{
    if (pendingMessageBox != nullptr)
    {
        if (messageBox != nullptr)
            closeDialog();

        showShadeInFront (true);
        messageBox = std::move (pendingMessageBox);
        addAndMakeVisible (*messageBox);
        centre (*messageBox);
        resized();
    }

    // Every tick: a grab refused while the window was without the focus (a file chooser closing)
    // is made again once it has it.
    keepFocusInFrontBox();

    if (page != nullptr)
    {
        page->update();
    }
    else if (dialog == nullptr && messageBox == nullptr)
    {
        showPage (makeControlPanel (*this, context), false);

        if (page != nullptr)
            page->update();
    }

    if (! updateCheckStarted)
        startUpdateCheck();
}

void MainComponent::startUpdateCheck()
{
    updateCheckStarted = true;

    if (updateCheck == nullptr)
        return;

    // The run's first window starts it; a later one finds it going, or its list in.
    updateCheck->start();

    if (updateCheck->isDone())
        takeUpdateResults (*updateCheck, false);
}

CorvUpdateChecker* MainComponent::getUpdatePoller() const noexcept
{
    return updateCheck != nullptr && endpoints.checksForUpdates() ? updateCheck : nullptr;
}

void MainComponent::takeUpdateResults (const CorvUpdateChecker& check, bool justArrived)
{
    updateMessages = check.getMessages();
    updateCheckFailed = check.hasFailed();
    refresh();
    resized();

    const auto& offered = endpoints.getOfferedBank();

    if (justArrived && offered.isNotEmpty())
        offerSampleBankDownload (offered);
}

const SampleBankRecord* MainComponent::findSampleBankUpdate (const juce::String& bankName) const
{
    auto key = bankName;
    const auto marker = bankName.lastIndexOfIgnoreCase (sfzMarker);

    if (marker >= 0)
        key = bankName.substring (0, marker);

    key = key.trim();

    for (const auto& message : updateMessages)
    {
        if (message == nullptr || message->kind() != UpdateMessage::Kind::sampleBank)
            continue;

        const auto& record = static_cast<const UpdateCheckerSampleBankMessage&> (*message).record;

        if (bankName.isEmpty() || record.name.equalsIgnoreCase (key))
            return &record;
    }

    return nullptr;
}

void MainComponent::showUpdates (bool closeDialogs)
{
    const UpdateCheckerNewVersionMessage* newVersion = nullptr;

    for (const auto& message : updateMessages)
    {
        if (message != nullptr && message->kind() == UpdateMessage::Kind::newVersion)
        {
            newVersion = static_cast<const UpdateCheckerNewVersionMessage*> (message.get());
            break;
        }
    }

    if (newVersion == nullptr)
    {
        // No browser to open it (none installed, the desktop's opener missing) is said, as it is
        // for the other pages of the maker's.
        if (const auto link = makerWebHost + downloadPagePath; ! MakerWebsite::open (link))
            showInfoBox ("Error", MakerWebsite::describeOpenFailure (link));

        return;
    }

    // The version is the update file's text: it names the saved file only in the one safe form.
    const auto fileName = UpdatePackage::fileNameFor (context.getHost().getProductName(), newVersion->version);

    if (fileName.isEmpty())
    {
        session.writeLog ("Update: no package can be named for the version \"" + newVersion->version + "\"");
        return;
    }

    showPage (std::make_unique<UpdatesMode> (*this, *newVersion, fileName, DownloadsFolder::find), closeDialogs);
}

void MainComponent::offerSampleBankDownload (const juce::String& bankName)
{
    const auto* record = findSampleBankUpdate (bankName);

    if (record == nullptr)
    {
        session.writeLog ("No download for the sample bank " + bankName);
        return;
    }

    showDialog ("Missing: " + record->name + " " + sfzMarker, std::make_unique<DownloadComponent> (*this, *record),
                MessageBoxComponent::closeButtonText, false, dialogColour, downloadDialogHeightFactor);
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        closeSecondaryPage();
}

void MainComponent::focusOfChildComponentChanged (FocusChangeType)
{
    focusKeeper.windowFocusMayHaveChanged();
    keepFocusInFrontBox();
}

void MainComponent::keepFocusInFrontBox()
{
    auto* box = messageBox != nullptr ? messageBox.get() : dialog.get();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (box == nullptr || (focused != nullptr && (focused == box || box->isParentOf (focused))))
        return;

    // The focus anywhere else in this window goes into the box: on the page behind it, on the
    // frame around the editor (where a window given the focus back may put it), or on nothing
    // while the window has it (it went with a box this one replaced). The window without the
    // keyboard focus (another window has it) is left alone.
    const bool inThisWindow = focused != nullptr ? focused->getTopLevelComponent() == getTopLevelComponent()
                                                 : getPeer() != nullptr && getPeer()->isFocused();

    if (inThisWindow)
        box->takeKeyboardFocus();
}

bool MainComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const int code = key.getKeyCode();
    auto& modules = getOpenModules();

    if (code == juce::KeyPress::escapeKey)
    {
        if ((dialog != nullptr || messageBox != nullptr) && (! shade.isVisible() || shade.closesOnClick()))
        {
            closeDialog();
            return false;
        }

        // A box the shade does not close closes as its own close button does, while it shows it.
        if (auto* box = messageBox != nullptr ? messageBox.get() : dialog.get())
            if (box->pressCloseButton())
                return true;

        if (helpOverlay != nullptr)
        {
            closeSecondaryPage();
            return true;
        }

        return false;
    }

    if (code == juce::KeyPress::returnKey)
        return true;

    if (code == juce::KeyPress::spaceKey)
    {
        session.toggleSustainPedal();
        return true;
    }

    if (code == juce::KeyPress::leftKey)
    {
        if (modules.selectPrevious())
            refresh();

        return true;
    }

    if (code == juce::KeyPress::rightKey)
    {
        if (modules.selectNext())
            refresh();

        return true;
    }

    return false;
}
