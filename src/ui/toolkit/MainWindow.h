#pragma once

// The main window as the rest of the user interface sees it: the one seam through which pages,
// sections, lists, dialogs and editors reach the window that shows them, without knowing the window
// itself (ui/main builds it as MainComponent; nothing below ui/main may include that).
//
// What a caller may ask of it:
//  - the style and the layout unit (getRowHeight(): the window height over the rows of the
//    setting "numlines"; every page, section and font is laid out in it);
//  - dialogs and messages: showDialog() shows a component in a box over a shade (one at a time);
//    showInfoBox() queues a notice with "OK" for the next tick (a newer one replaces a waiting
//    one); showMessageBox() asks a question with "OK" and "Cancel" and reports the answer to a
//    DialogListener2; closeDialog() closes the topmost box;
//  - pages: showPage() puts a full-window page in place of the current one; a page that is done
//    closes itself with closePage(), and the window's next tick builds the control panel again;
//  - the help overlay (showHelpOverlay(), closeSecondaryPage(): what the close button and Escape
//    do) and the set-up column's flag the control panel and the footer read;
//  - refresh() after a change that other sections must show, and handleListSelection() after a
//    choice in a list's selector popup;
//  - the open-module state: which rack modules the control panel shows open (OpenModuleState);
//  - the sample banks the update check announced (findSampleBankUpdate()).
//
// Message thread only.

#include "model/SampleBankRecord.h"
#include "ui/toolkit/CorvComponent.h"
#include "ui/toolkit/OpenModuleState.h"

#include <memory>

class CorvList;
class DialogListener2;

class MainWindow : public CorvComponent
{
public:
    /** The style is not owned and must outlive the window. */
    explicit MainWindow (UiStyle& styleToUse);
    ~MainWindow() override;

    /** The height of one layout row in pixels. */
    virtual int getRowHeight() const = 0;

    /** The nearest main window among the component and its parents, or null. */
    static MainWindow* findFor (juce::Component& component);

    //==============================================================================
    /** Shows the content in a box with the title and one button (a round close button in the top
        right corner when the text is "Close") over the shade, which closes the box on a click when
        closesOnClick. A box without a size of its own is half the window wide and
        (6 (u + u / 6)) x heightFactor + 3 u + 2 high. Refused while a dialog is open: the content
        is deleted at once. */
    virtual void showDialog (const juce::String& title, std::unique_ptr<juce::Component> content,
                             const juce::String& buttonText, bool closesOnClick, juce::Colour background,
                             float heightFactor) = 0;

    /** Queues a notice with one "OK" button for the next tick, in front of everything. */
    virtual void showInfoBox (const juce::String& title, const juce::String& text) = 0;

    /** Asks a question with "OK" and "Cancel" at once; the listener (may be null) hears the answer
        under the dialog id. Refused when title and text are empty or a message box is shown. */
    virtual void showMessageBox (const juce::String& title, const juce::String& text, int dialogId,
                                 DialogListener2* listener) = 0;

    /** Closes the topmost box: the message box, else the dialog. */
    virtual void closeDialog() = 0;

    //==============================================================================
    /** Makes the page the current one in place of the old, after closing the topmost box when
        closeDialogs. Refused (the page is deleted, false) while the help overlay or a box is open. */
    virtual bool showPage (std::unique_ptr<CorvComponent> page, bool closeDialogs) = 0;

    /** A page closes itself: it is deleted now (when it is the current page), and the next tick
        builds the control panel. Nothing of the page may run after the call. */
    virtual void closePage (CorvComponent& page) = 0;

    /** Lays the help viewer over the page, with the close button that closes it. */
    virtual void showHelpOverlay (std::unique_ptr<CorvComponent> overlay) = 0;

    /** What the close button and Escape do: deletes the help overlay, hides the close button,
        hides the set-up column and refreshes. */
    virtual void closeSecondaryPage() = 0;

    bool isSetupColumnVisible() const noexcept { return setupColumnVisible; }
    void setSetupColumnVisible (bool visible) noexcept { setupColumnVisible = visible; }

    //==============================================================================
    /** After a change that other sections must show: the control panel re-reads its sections
        (without rebuilding the module editors). */
    virtual void refresh() = 0;

    /** A list's selector popup made a choice: the popup closes and the window refreshes. */
    virtual void handleListSelection (CorvList& list) = 0;

    /** The announced sample bank of that display name ("Strings (SFZ)" finds "Strings"), or null;
        the record stays valid while the window keeps the update check's list. None in the base. */
    virtual const SampleBankRecord* findSampleBankUpdate (const juce::String& bankName) const
    {
        juce::ignoreUnused (bankName);
        return nullptr;
    }

    OpenModuleState& getOpenModules() noexcept { return openModules; }
    const OpenModuleState& getOpenModules() const noexcept { return openModules; }

private:
    OpenModuleState openModules;
    bool setupColumnVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
