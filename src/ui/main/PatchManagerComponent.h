#pragma once

// "Patch", the control panel's patch section: a one-line list of the patches (choosing one loads
// it at once) and four buttons: "New", "Delete" and "Save" open the "Edit Patch" dialog
// (PatchEditComponent) in its new, delete and save-as modes, "Share" the "Share Your Patch" dialog
// (PatchShareComponent). The list shows the current patch ("Default" while none is loaded; the
// first item for a name it does not hold, compared case-sensitively) and follows every patch change
// the program reports; "Delete" is disabled for the factory patches. A click on the list reads the
// patches folder again before its popup opens, so the popup lists the folder as it is then (a
// patch copied into it, or into a sub-folder, while the program runs among them).
//
// A patch that cannot be loaded leaves the rack as it was: an "Error" box says so and the list
// shows the current patch again. A loaded patch whose instrument is an SFZ bank that is not
// installed ("Missing: Strings (SFZ)") offers the bank's download when the update check announced
// it (InstrumentsDownloadComponent, in the message box the window shows at its next tick), and
// otherwise says that it could not be downloaded.
//
// Layout (W wide, u the unit, r the window's row height): k = u / 6, x0 = u + k,
// gap = floor(1.6k + 0.5); the list at (x0, gap, W - x0 - gap, int(1.4r)); the buttons
// (W - u - gap) / 4 wide and u high, side by side from x0, gap below the list. At 245 wide and
// u = r = 26: the list (30, 6, 209, 36), the buttons 53 x 26 at y 48, x 30, 83, 136 and 189.
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/SectionComponent.h"

class DownloadComponent;
class MainComponent;
struct SampleBankRecord;

class PatchManagerComponent : public SectionComponent,
                              public ControlPanelSection,
                              public CorvListListener,
                              public juce::Button::Listener,
                              public UiContext::Session::PatchListener
{
public:
    static constexpr int helpPage = 37;
    static constexpr int numRows = 2;
    static constexpr int numButtons = 4;

    /** The window and the context's collaborators (with its PatchFiles) must outlive the section. */
    PatchManagerComponent (MainComponent& main, const UiContext& context);
    ~PatchManagerComponent() override;

    /** Refills the list from the program's patch names and selects the current patch; with
        readFolder, the names are read from the patches folder first. */
    void refresh (bool readFolder = false);

    void refreshSection (bool rebuildModules) override;
    void patchChanged() override;
    int getNumRows() override { return numRows; }
    void addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds) override;
    void resized() override;
    void listChanged (CorvList& list) override;
    void listClicked (CorvList& list) override;
    void buttonClicked (juce::Button* button) override;

    CorvList& getPatchList() const noexcept { return *patchList; }
    CorvButton& getNewButton() const noexcept { return *newButton; }
    CorvButton& getDeleteButton() const noexcept { return *deleteButton; }
    CorvButton& getSaveButton() const noexcept { return *saveButton; }
    CorvButton& getShareButton() const noexcept { return *shareButton; }

    /** The content of the missing-instrument box, 20u x int(3.5u): the box's text above (a box
        with content shows no text of its own), (u/2, 0, W - u, int(2.5u) - u/4), and the bank's download row
        at (W / 4, int(2.5u), W / 2, u). */
    class InstrumentsDownloadComponent : public CorvComponent
    {
    public:
        InstrumentsDownloadComponent (MainComponent& main, const SampleBankRecord& bank, const juce::String& text);
        ~InstrumentsDownloadComponent() override;

        void resized() override;
        juce::Label& getText() const noexcept { return *textLabel; }
        DownloadComponent& getDownload() const noexcept { return *download; }

    private:
        std::unique_ptr<juce::Label> textLabel;
        std::unique_ptr<DownloadComponent> download;
    };

private:
    void showMissingInstrument (const juce::String& missing);
    void updateDeleteButton();

    MainComponent& main;
    const UiContext context;
    UiContext::Session& session;
    UiContext::PatchFiles& patchFiles;
    juce::String productName;
    CorvList* patchList = nullptr;
    CorvButton* newButton = nullptr;
    CorvButton* deleteButton = nullptr;
    CorvButton* saveButton = nullptr;
    CorvButton* shareButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchManagerComponent)
};
