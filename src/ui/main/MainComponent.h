#pragma once

// The whole content of the plug-in's editor window (MainWindow): one page at a time (the control
// panel, a full-window page, or the terms page until the terms of the running version are
// accepted), the help overlay with its close button, at most one dialog and one message box over
// the shade, the notice waiting for the next tick, the open-module state, and what the update
// check has posted.
//
// It runs no timer of its own: it ticks after each beat of the plug-in's heartbeat (the session's
// beat listener, from construction to destruction; the display rate while a window listens). Each
// tick moves a waiting notice to the front, then calls the page's update() hook, building the
// control panel (makeControlPanel()) whenever there is no page and no box. The program's own
// message-thread work of the beat (the engine's hand-off to its observers, program changes, MIDI
// learn) is done before the window's tick and whether or not a window is open; the window only
// watches what it hands over. Whatever page is offered, the terms page stands in for it until the terms are accepted.
//
// Layout: the rows of the setting "numlines" (25 by default, 10 to 50) divide the window height
// into the layout unit u (rowHeight), which becomes the style's unit size; the page gets
// (0, u / 6, W, H - u / 6), the close button 2u x 2u at (W - 2.5u, 0.5u). 1000 x 667 with 25 rows
// gives u = 26, the page (0, 4, 1000, 663) and the close button 52 x 52 at (935, 13).
//
// The update check is the plug-in run's (CorvUpdateChecker), which asks the maker's server once
// however often the editor opens: the first tick starts it (a run started already goes on), and
// the window's list of update messages is filled once, when the run's list comes in or, when it
// came in before the window opened, on the first tick. findSampleBankUpdate() looks a bank up in
// that list; showUpdates() opens the updates page for its new version when the user asks.
//
// Keys (without modifiers): Escape closes a box that the shade may close, or one that shows its
// round close button (as a click on it does: the scan console once its scan has ended), else the
// help overlay;
// Return is swallowed; Space toggles the sustain pedal; Left and Right walk the selected rack slot
// (OpenModuleState). While a box shows, the keyboard focus stays in it (MessageBoxComponent::
// takeKeyboardFocus(): a notice's "OK" takes Return), wherever the window hands the focus back
// after another window (a file chooser) closed: no key reaches the page behind it.
//
// Message thread only.

#include "online/UpdateCheckerThread.h"
#include "online/UpdateEndpoints.h"
#include "ui/bridge/UiContext.h"
#include "ui/bridge/WindowSettings.h"
#include "ui/main/CorvShadeComponent.h"
#include "ui/toolkit/ClickFocusKeeper.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/MessageBoxComponent.h"
#include "ui/toolkit/PageRecord.h"

#include <memory>
#include <vector>

class ControlPanelPage;
class CorvUpdateChecker;

class MainComponent : public MainWindow,
                      public UiContext::Session::BeatListener,
                      public juce::Button::Listener,
                      public juce::KeyListener
{
public:
    static const juce::String componentName;

    /** The context's collaborators and the plug-in run's update check (may be null; not owned)
        must outlive the window. */
    MainComponent (const UiContext& context, std::vector<PageRecord> pageRecords, CorvUpdateChecker* updateCheck);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    int getNumRows() override;
    HelpComponent* showHelp (int pageIndex) override;

    //==============================================================================
    int getRowHeight() const override { return rowHeight; }

    void showDialog (const juce::String& title, std::unique_ptr<juce::Component> content,
                     const juce::String& buttonText, bool closesOnClick, juce::Colour background,
                     float heightFactor) override;
    void showInfoBox (const juce::String& title, const juce::String& text) override;
    void showMessageBox (const juce::String& title, const juce::String& text, int dialogId,
                         DialogListener2* listener) override;
    void closeDialog() override;

    /** Makes the box the one the next tick shows, replacing (and deleting) the one that waited. */
    void queueMessageBox (std::unique_ptr<MessageBoxComponent> box) { pendingMessageBox = std::move (box); }

    bool showPage (std::unique_ptr<CorvComponent> page, bool closeDialogs) override;
    void closePage (CorvComponent& page) override;
    void showHelpOverlay (std::unique_ptr<CorvComponent> overlay) override;
    void closeSecondaryPage() override;

    void refresh() override;

    /** A module list of a rack slot opens the slot's panel (its entry "Create custom MIDI
        effects..." of a MIDI machine slot opens the script editor page instead); it and a module's
        program list have the slot's panel rebuilt, the other panels keep what their editors hold.
        Any choice then closes the popup; a choice in another list does nothing more. */
    void handleListSelection (CorvList& list) override;

    //==============================================================================
    /** One tick (see the class comment), after a beat of the heartbeat; tests call it in place of
        the heartbeat. */
    void heartbeat() override;

    /** The close button of the help overlay. */
    void buttonClicked (juce::Button* button) override;

    /** The keys of the class comment; true when the key was used. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

    /** Tells the focus keeper (a host's window may hand the focus back late after a click), and
        takes the focus back into the box in front when it went behind it. */
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    //==============================================================================
    CorvComponent* getPage() const noexcept { return page.get(); }
    ControlPanelPage* getControlPanel() const noexcept;
    MessageBoxComponent* getDialog() const noexcept { return dialog.get(); }
    MessageBoxComponent* getMessageBox() const noexcept { return messageBox.get(); }
    MessageBoxComponent* getPendingMessageBox() const noexcept { return pendingMessageBox.get(); }
    CorvComponent* getHelpOverlay() const noexcept { return helpOverlay.get(); }
    CorvShadeComponent& getShade() noexcept { return shade; }
    CorvComponent::CloseButton& getCloseButton() noexcept { return closeButton; }
    int getNumLayoutRows() const noexcept { return numRows; }

    /** The rows the window height is divided into from the next layout on (the preferences' font
        size); kept within the setting's range. */
    void setNumLayoutRows (int rows);

    /** The context the window and its pages were made from. */
    const UiContext& getContext() const noexcept { return context; }
    const std::vector<PageRecord>& getPageRecords() const noexcept { return pages; }

    /** The update check's results: what the checker posted, and whether a check failed. */
    std::vector<UpdateMessage::Ptr>& getUpdateMessages() noexcept { return updateMessages; }
    bool hasUpdateCheckFailed() const noexcept { return updateCheckFailed; }
    void setUpdateCheckFailed (bool failed) noexcept { updateCheckFailed = failed; }

    /** Where the update check goes and which of its answers the window keeps: the run's. */
    const UpdateEndpoints& getUpdateEndpoints() const noexcept { return endpoints; }

    /** The run's update check when it checks for updates; null otherwise. */
    CorvUpdateChecker* getUpdatePoller() const noexcept;

    /** The run's list came in (justArrived), or had come in before the window's first tick: the
        window takes it and whether the check failed, refreshes and lays out, and when the list
        just arrived shows the download row of the bank the endpoints offer (a loopback run). */
    void takeUpdateResults (const CorvUpdateChecker& check, bool justArrived);

    /** The record of the first sample-bank message whose bank name equals the name ignoring case,
        the name cut before its last "(SFZ)" (ignoring case) and trimmed; the first bank of all
        for the empty name; null when none matches. Valid while the list holds its message. */
    const SampleBankRecord* findSampleBankUpdate (const juce::String& bankName) const override;

    /** The footer's update button: the updates page (UpdatesMode) of the first new-version message
        of the list, shown with showPage (page, closeDialogs); without one, the maker's download
        web page in the browser, or an "Error" box when it could not be opened. A version the
        package cannot be named from (UpdatePackage) shows nothing but a log line. Only the user
        opens the page: no tick does. */
    void showUpdates (bool closeDialogs);

    /** Shows the download row of the named bank (findSampleBankUpdate) in a dialog "Missing: " +
        the bank's name + " (SFZ)"; a log line when the list has no such bank. */
    void offerSampleBankDownload (const juce::String& bankName);

private:
    void readSettings();
    void startUpdateCheck();

    /** The rack slot (0 to 13) whose module or program the list chooses; -1 for none. */
    int findRackSlot (const CorvList& list) const;
    void centre (juce::Component& box);

    /** The keyboard focus into the box in front (the message box, else the dialog) when this
        window has it outside the box. */
    void keepFocusInFrontBox();
    void showShadeInFront (bool closesOnClick);

    UiContext context;
    UiContext::Session& session;
    std::vector<PageRecord> pages;
    CorvUpdateChecker* const updateCheck;

    std::unique_ptr<CorvComponent> page;
    CorvShadeComponent shade { *this };
    std::unique_ptr<MessageBoxComponent> dialog;
    std::unique_ptr<MessageBoxComponent> messageBox;
    CorvComponent::CloseButton closeButton;
    std::unique_ptr<CorvComponent> helpOverlay;
    std::unique_ptr<MessageBoxComponent> pendingMessageBox;

    int numRows = WindowSettings().numRows;
    int rowHeight = UiStyle::defaultUnitSize; // until the first layout

    std::vector<UpdateMessage::Ptr> updateMessages;
    bool updateCheckFailed = false;
    UpdateEndpoints endpoints;
    bool updateCheckStarted = false;
    ClickFocusKeeper focusKeeper { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
