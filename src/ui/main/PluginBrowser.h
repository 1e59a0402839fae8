#pragma once

// The plug-in browser: the page the footer's "Plugins" opens in place of the control panel. It
// lists everything the rack can load by category (a tree on the left, a table on the right), scans
// for plug-ins (safe: each plug-in examined by a child standalone edition; fast: in this process),
// adds one plug-in file or bundle, clears the scanned plug-ins after asking, edits the plug-in
// folders and chooses the SFZ, cabinet and reverb folders. An add of one file goes on while the
// program answers: a notice says it runs, "Scan one file" stays disabled until it has ended (on
// this page or one opened meanwhile), and its box then says what it added or refused. While a scan runs it shows the scan
// console in the main window's dialog, which cannot be closed until the scan ends; then its close
// button or Escape closes it.
//
// Recognition is stopped while the page exists. The close button takes the page from the main
// window on the next turn of the message loop (the window then builds its control panel), so
// nothing of the page runs after it is gone.
//
// The category tree and the table's lists are PluginCategories'.
//
// The page's places are the table PluginBrowserLayout in PluginBrowser.cpp.
//
// Threads: message thread only; the scan's lines reach the console through the scanner's queue,
// taken on the page's 100 ms timer.

#include "ui/bridge/Plugins.h"
#include "ui/bridge/UiContext.h"
#include "ui/main/PluginCategories.h"
#include "ui/toolkit/DialogListener2.h"
#include "ui/toolkit/SectionComponent.h"

#include <functional>
#include <memory>
#include <vector>

class MainComponent;
class PluginFolderManager;

class PluginBrowser : public SectionComponent,
                      public juce::Button::Listener,
                      public DialogListener2,
                      public juce::Timer
{
public:
    static const juce::String componentName;
    static constexpr int timerIntervalMs = 100;

    /** The dialogs whose answers come back to the page. */
    enum class DialogId
    {
        locateStandalone = 2,
        locateForFile = 3,
        clearPlugins = 4
    };

    /** The scan console: the scanner's lines above a help text; 600 x 400. */
    class ScannerConsole : public juce::Component
    {
    public:
        ScannerConsole();

        void appendLines (const juce::String& lines);
        void setInformation (const juce::String& text);
        void resized() override;

        const juce::String& getLogText() const noexcept { return logText; }
        juce::TextEditor& getLogView() noexcept { return logView; }
        juce::TextEditor& getInformationView() noexcept { return informationView; }

    private:
        juce::String logText;
        juce::TextEditor logView;
        juce::TextEditor informationView;
    };

    /** The window and the context's collaborators must outlive the page. Stops recognition. */
    PluginBrowser (MainComponent& main, const UiContext& context);
    ~PluginBrowser() override;

    void resized() override;
    int getNumRows() override;
    void buttonClicked (juce::Button* button) override;
    void dialogFinished (int dialogId, int result) override;
    bool hasHelp() override;
    HelpComponent* showHelp (int pageIndex) override;

    /** One tick: "Scan one file" enabled unless an add runs, the console's new lines, the console
        opened when a scan is seen running, the lists refreshed when it has ended. Tests call it in
        place of the timer. */
    void timerCallback() override;

    /** Refills the lists from the catalogue's readers and shows "All Plugins and Samplebanks". */
    void refreshLists();

    /** Starts a scan: safe with the stored standalone edition (asking for it when there is none
        yet), or fast. A scan started while one runs replaces it. */
    void scanPlugins (bool safe);

    //==============================================================================
    CorvButton& getClearButton() const noexcept { return *clearButton; }
    CorvButton& getScanSafeButton() const noexcept { return *scanSafeButton; }
    CorvButton& getScanUnsafeButton() const noexcept { return *scanUnsafeButton; }
    CorvButton& getScanFileButton() const noexcept { return *scanFileButton; }
    CorvButton& getPluginFoldersButton() const noexcept { return *pluginFoldersButton; }
    CorvButton& getSfzFolderButton() const noexcept { return *sfzFolderButton; }
    CorvButton& getCabinetFolderButton() const noexcept { return *cabinetFolderButton; }
    CorvButton& getReverbFolderButton() const noexcept { return *reverbFolderButton; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    juce::Label& getTitleLabel() const noexcept { return *titleLabel; }
    juce::TreeView& getCategoryTree() noexcept { return categoryTree; }
    juce::TableListBox& getPluginTable() noexcept { return pluginTable; }

    /** The tree's categories in tree order, and their models. */
    const std::vector<PluginCategoryItem*>& getCategories() const noexcept { return categories.getItems(); }
    PluginListModel* findModel (const juce::String& name) const { return categories.findModel (name); }
    ItemLabel* getSelectedCategoryLabel() const noexcept { return categories.getSelectedLabel(); }
    ScannerConsole* getScannerConsole() const noexcept { return scannerConsole.getComponent(); }
    bool isScanInProgress() const noexcept { return scanInProgress; }

private:
    void startScan (const juce::String& standalonePath);
    /** Asks for the standalone edition's executable; once one is accepted, `then` goes on with
        its path (the page still there). */
    void locateStandalone (std::function<void (PluginBrowser&, const juce::String&)> then);
    void scanOneFile();
    void addPluginFile (const juce::File& chosen);
    void updateScanFileButton();
    void chooseSoundFolder (UiContext::Plugins::SoundFolder which, const juce::String& title);
    void showPluginFolders();
    void showConsole();
    void setDialogClosable (bool closable);
    juce::String getProductAndVersion() const;

    MainComponent& main;
    UiContext context;
    UiContext::Plugins* plugins;

    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<CorvButton> scanSafeButton, scanUnsafeButton, scanFileButton, clearButton;
    std::unique_ptr<CorvButton> pluginFoldersButton, sfzFolderButton, cabinetFolderButton, reverbFolderButton;
    CorvComponent::CloseButton closeButton;

    juce::TableListBox pluginTable;
    PluginCategories categories { getStyle(), pluginTable };
    juce::TreeView categoryTree;

    juce::Component::SafePointer<PluginFolderManager> folderManager;
    bool scanInProgress = false;
    bool safeScan = false;
    juce::Component::SafePointer<ScannerConsole> scannerConsole;
    std::unique_ptr<UiContext::Plugins::Scan> scanner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginBrowser)
};
