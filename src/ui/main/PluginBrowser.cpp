#include "ui/main/PluginBrowser.h"

#include "ui/main/MainComponent.h"
#include "ui/main/OneFileAddNotice.h"
#include "ui/main/PluginFolderManager.h"
#include "ui/toolkit/FileChooserSeam.h"
#include "ui/toolkit/HelpComponent.h"
#include "ui/toolkit/UnitLayout.h"

namespace
{
using SoundFolder = UiContext::Plugins::SoundFolder;

constexpr int numButtons = 8;
constexpr int browserDesktopLayoutMode = 3;
constexpr float consoleHeightFactor = 1.0f;

constexpr int categoriesHelpPage = 76;
constexpr int pluginListHelpPage = 77;
constexpr int optionsHelpPage = 78;

const juce::Colour browserDialogColour { 0xffc8c8c8 };
const juce::String closeText { "Close" };

/** The page's places, in the window's row height r (e = r / 6) and the unit u, on a page W x H:
    the title, the row of eight buttons (Clear; the three scans; the four folders), each
    buttonWidth wide, the close button at the top right, and under them the category tree, a
    quarter of the width, beside the table. */
namespace PluginBrowserLayout
{
using UnitLayout::Length;
using UnitLayout::Measure;
using UnitLayout::Place;
using UnitLayout::Term;
constexpr Measure u = UnitLayout::unit, W = UnitLayout::width, H = UnitLayout::height,
                  r { UnitLayout::firstOwnMeasure }, buttonWidth { UnitLayout::firstOwnMeasure + 1 };
constexpr Term e = r / 6;

constexpr Length buttonsAcross = W - 9 * e; // numButtons buttons and nine gaps
constexpr Length buttonRow = 1.3f * r + 2 * e + 2 * (u / 6);
constexpr Length listTop = 1.5f * r + e + 1.3f * r + 2 * e;
constexpr Length listHeight = H - r - 2 * e - buttonRow;
constexpr Length closeSize = 1.5f * u;
constexpr Length tableX = 2 * e + W / 4;

constexpr Place title { UnitLayout::zero, UnitLayout::zero, W, 1.5f * r };
constexpr Place clearButton { e, buttonRow, buttonWidth, r };
constexpr Place scanSafeButton { 4 * e + buttonWidth, buttonRow, buttonWidth, r };
constexpr Place scanUnsafeButton { 4 * e + 2 * buttonWidth, buttonRow, buttonWidth, r };
constexpr Place scanFileButton { 4 * e + 3 * buttonWidth, buttonRow, buttonWidth, r };
constexpr Place pluginFoldersButton { 7 * e + 4 * buttonWidth, buttonRow, buttonWidth, r };
constexpr Place sfzFolderButton { 7 * e + 5 * buttonWidth, buttonRow, buttonWidth, r };
constexpr Place cabinetFolderButton { 7 * e + 6 * buttonWidth, buttonRow, buttonWidth, r };
constexpr Place reverbFolderButton { 7 * e + 7 * buttonWidth, buttonRow, buttonWidth, r };
constexpr Place closeButton { W - ceiled (1.5f * u) - u / 6, u / 6, closeSize, closeSize };
constexpr Place categoryTree { e, listTop, W / 4, listHeight };
constexpr Place pluginTable { tableX, listTop, W - e - tableX, listHeight };

/** The table's columns: "Show" narrow, "Name" and "File" wide, "Format" (and the least "File")
    half as wide; its rows and header. */
constexpr Length narrowColumn = W / 20;
constexpr Length wideColumn = W / 4;
constexpr Length halfColumn = W / 8;
constexpr Length tableRow = 0.8f * u;
constexpr Length tableHeader = u;
} // namespace PluginBrowserLayout

juce::String informationText (bool safe)
{
    const juce::String product { PELVANORE_PRODUCT_NAME };
    const juce::String missing =
        "\n\nIn case you miss some plugins: make sure you added your plugin folder and that you run the matching "
        "32/64 bit version of "
        + product
        + ". (32-bit plugins are only visible to 32-bit hosts and 64-bit plugins are only visible to 64-bit hosts).";

    if (safe)
        return "The safe scanner can handle plugins that crash, hang or cause other problems during the scan. The "
               "fast scanner cannot deal with plugin problems and may crash "
               + product
               + ". Dodgy plugins may cause error messages to pop up and block the scanner, so please close any "
                 "dialogs that pops up."
               + missing;

    return "The unsafe scanner cannot handle dodgy plugins and if a plugin crash it will take down " + product
           + " with it. Dodgy plugins may cause error messages to pop up and block the scanner, so please close any "
             "dialogs that pops up."
           + missing;
}
} // namespace

const juce::String PluginBrowser::componentName { "PluginBrowser" };

//==============================================================================
PluginBrowser::ScannerConsole::ScannerConsole()
{
    constexpr int consoleWidth = 600;
    constexpr int consoleHeight = 400;

    // Escape goes on to the main window, which closes the console as its close button does (not
    // while the scan runs).
    logView.setMultiLine (true, false);
    logView.setReadOnly (true);
    logView.setEscapeAndReturnKeysConsumed (false);
    informationView.setMultiLine (true, true);
    informationView.setReadOnly (true);
    informationView.setEscapeAndReturnKeysConsumed (false);
    informationView.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (logView);
    addAndMakeVisible (informationView);
    setSize (consoleWidth, consoleHeight);
}

void PluginBrowser::ScannerConsole::appendLines (const juce::String& lines)
{
    logText << lines;
    logView.setText (logText, false);
    logView.moveCaretToEnd();
}

void PluginBrowser::ScannerConsole::setInformation (const juce::String& text)
{
    informationView.setText (text, false);
}

void PluginBrowser::ScannerConsole::resized()
{
    constexpr int margin = 10;
    constexpr int informationSpace = 140;

    logView.setBounds (margin, margin, getWidth() - 2 * margin, getHeight() - informationSpace);
    const int top = logView.getBottom() + margin;
    informationView.setBounds (margin, top, getWidth() - 2 * margin, getHeight() - logView.getBottom() - 2 * margin);
}

//==============================================================================
PluginBrowser::PluginBrowser (MainComponent& mainToUse, const UiContext& contextToUse)
    : SectionComponent (mainToUse.getStyle(), mainToUse.getStyle().palette[0], {}, juce::Colours::black, 0.75f),
      main (mainToUse),
      context (contextToUse),
      plugins (contextToUse.getPlugins()),
      closeButton (mainToUse.getStyle().palette[(size_t) UiStyle::markColourIndex])
{
    setName (componentName);
    setComponentID (componentName);

    if (plugins != nullptr)
        plugins->stopRecognition();

    titleLabel = addLabel ("Manage Plugins  (add 3rd party instrument- and effect-plugins here)", {});
    titleLabel->setJustificationType (juce::Justification::centred);
    titleLabel->setFont (getStyle().optima);

    clearButton = addButton (this, "Clear", "Clear all plugins");
    scanSafeButton = addButton (this, "Scan (safe)",
                                "Safe scan for all plugins in known plugin locations. Remember to set a plugin folder "
                                "if your plugins are in non-standard locations.");
    scanUnsafeButton = addButton (this, "Scan (unsafe)",
                                  "Unsafe scan for the VST3 plugins in known plugin locations; it keeps the LV2 "
                                  "plugins the last safe scan found (only the safe scan reads LV2 plugins). Remember "
                                  "to set a plugin folder if your plugins are in non-standard locations.");
    scanFileButton = addButton (this, "Scan one file",
                                "Add a single plugin by selecting a file (a VST3 or LV2 bundle, or a file inside one)");
    pluginFoldersButton = addButton (this, "Plugin Folders", "Select the folders where your audio plugins reside.");
    sfzFolderButton = addButton (this, "SFZ Folder", "Select the folder where your SFZ samplebanks reside");
    cabinetFolderButton =
        addButton (this, "Cabinet IR Folder", "Select the folder where your Cabinet Impulse Response files reside.");
    reverbFolderButton =
        addButton (this, "Reverb IR Folder", "Select the folder where your Reverb Impulse Response files reside.");

    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    pluginTable.setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
    addAndMakeVisible (pluginTable);

    categoryTree.setColour (juce::TreeView::backgroundColourId, juce::Colours::white);
    categories.attach (categoryTree);
    addAndMakeVisible (categoryTree);

    refreshLists();
    updateScanFileButton();
    startTimer (timerIntervalMs);
}

PluginBrowser::~PluginBrowser()
{
    stopTimer();
    categories.detach (categoryTree);
    pluginTable.setModel (nullptr);

    if (plugins != nullptr)
        plugins->startRecognition();
}

void PluginBrowser::refreshLists()
{
    categories.fill (plugins != nullptr ? plugins->listEntries() : PluginListModel::Entries());
}

int PluginBrowser::getNumRows()
{
    return 1;
}

void PluginBrowser::resized()
{
    SectionComponent::resized();

    namespace L = PluginBrowserLayout;
    auto m = UnitLayout::measuresOf (getStyle().unitSize, getWidth(), getHeight());
    m[L::r] = main.getRowHeight();
    m[L::buttonWidth] = L::buttonsAcross.pixels (m) / numButtons;

    titleLabel->setBounds (L::title.bounds (m));

    clearButton->setBounds (L::clearButton.bounds (m));
    scanSafeButton->setBounds (L::scanSafeButton.bounds (m));
    scanUnsafeButton->setBounds (L::scanUnsafeButton.bounds (m));
    scanFileButton->setBounds (L::scanFileButton.bounds (m));
    pluginFoldersButton->setBounds (L::pluginFoldersButton.bounds (m));
    sfzFolderButton->setBounds (L::sfzFolderButton.bounds (m));
    cabinetFolderButton->setBounds (L::cabinetFolderButton.bounds (m));
    reverbFolderButton->setBounds (L::reverbFolderButton.bounds (m));

    closeButton.setBounds (L::closeButton.bounds (m));

    categoryTree.setBounds (L::categoryTree.bounds (m));
    pluginTable.setBounds (L::pluginTable.bounds (m));

    using Column = PluginListModel::Column;
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                      | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    const int narrow = L::narrowColumn.pixels (m), half = L::halfColumn.pixels (m), wide = L::wideColumn.pixels (m);
    auto header = std::make_unique<juce::TableHeaderComponent>();
    header->addColumn ("Show", (int) Column::show, narrow, narrow, -1, flags);
    header->addColumn ("Name", (int) Column::name, wide, wide, -1, flags);
    header->addColumn ("Format", (int) Column::format, half, half, -1, flags);
    header->addColumn ("File", (int) Column::file, wide, half, -1, flags);
    pluginTable.setHeader (std::move (header));
    pluginTable.setRowHeight (juce::jmax (1, L::tableRow.pixels (m)));
    pluginTable.setHeaderHeight (L::tableHeader.pixels (m));
}

//==============================================================================
void PluginBrowser::buttonClicked (juce::Button* button)
{
    if (button == scanSafeButton.get() || button == scanUnsafeButton.get())
    {
        scanPlugins (button == scanSafeButton.get());
    }
    else if (button == scanFileButton.get())
    {
        scanOneFile();
    }
    else if (button == clearButton.get())
    {
        // Every scanned plug-in goes, and a new scan takes a while: ask first.
        main.showMessageBox ("Clear all plugins",
                             "Remove every scanned plugin from the list? A new scan finds them again.",
                             (int) DialogId::clearPlugins, this);
    }
    else if (button == pluginFoldersButton.get())
    {
        showPluginFolders();
    }
    else if (button == sfzFolderButton.get())
    {
        chooseSoundFolder (SoundFolder::sfz, "Select a folder where you have your SFZ samplebank files.");
    }
    else if (button == cabinetFolderButton.get())
    {
        chooseSoundFolder (SoundFolder::cabinets, "Select a folder where you have your Cabinet IR files.");
    }
    else if (button == reverbFolderButton.get())
    {
        chooseSoundFolder (SoundFolder::reverbs, "Select a folder where you have your Reverb IR files.");
    }
    else if (button == &closeButton)
    {
        // The page goes on the next turn of the message loop, after this click has returned.
        juce::Component::SafePointer<PluginBrowser> page (this);
        juce::Component::SafePointer<MainComponent> window (&main);
        juce::MessageManager::callAsync ([page, window] {
            if (page != nullptr && window != nullptr)
                window->closePage (*page);
        });
    }
}

void PluginBrowser::dialogFinished (int dialogId, int result)
{
    if (result != 0)
        return;

    if (dialogId == (int) DialogId::locateStandalone)
    {
        locateStandalone ([] (PluginBrowser& page, const juce::String& path) { page.startScan (path); });
    }
    else if (dialogId == (int) DialogId::locateForFile)
    {
        locateStandalone ([] (PluginBrowser& page, const juce::String&) { page.scanOneFile(); });
    }
    else if (dialogId == (int) DialogId::clearPlugins)
    {
        if (plugins != nullptr)
        {
            plugins->clearPluginCache();
            plugins->rebuildModuleLists();
        }

        refreshLists();
    }
}

juce::String PluginBrowser::getProductAndVersion() const
{
    return juce::String (PELVANORE_PRODUCT_NAME) + " " + context.getSession().getProgramVersion();
}

void PluginBrowser::scanPlugins (bool safe)
{
    if (plugins == nullptr)
        return;

    if (! safe)
    {
        startScan ({});
        return;
    }

    juce::String path;

    if (plugins->getStandalonePath (path))
    {
        startScan (path);
        return;
    }

    main.showMessageBox ("Find " PELVANORE_PRODUCT_NAME " Standalone",
                         "Please locate " + getProductAndVersion()
                             + " Standalone 64-bit to use plugin scanning.\n\nPlugins found when scanning in the "
                               "standalone are also available in the plugin.",
                         (int) DialogId::locateStandalone, this);
}

void PluginBrowser::startScan (const juce::String& standalonePath)
{
    scanner = plugins->makeScan();
    safeScan = standalonePath.isNotEmpty();
    const auto problem = scanner->start (standalonePath);

    if (problem.isNotEmpty())
        main.showInfoBox ("Error", problem);
}

void PluginBrowser::locateStandalone (std::function<void (PluginBrowser&, const juce::String&)> then)
{
    // On Linux the user picks the executable itself.
    juce::Component::SafePointer<PluginBrowser> page (this);
    FileChooserSeam::choose ({ "Find " PELVANORE_PRODUCT_NAME " Standalone", FileChooserSeam::Kind::file, {} },
                             [page, then = std::move (then)] (const juce::File& chosen) {
                                 if (page == nullptr || chosen == juce::File())
                                     return;

                                 juce::String path;

                                 if (page->plugins->acceptStandalone (chosen, path))
                                     then (*page, path);
                                 else
                                     page->main.showInfoBox ("Error", "Could not open " + page->getProductAndVersion()
                                                                          + " Standalone 64-bit");
                             });
}

void PluginBrowser::scanOneFile()
{
    if (plugins == nullptr || plugins->isAddingPluginFile())
        return;

    juce::String path;

    if (! plugins->getStandalonePath (path))
    {
        main.showMessageBox ("Find " PELVANORE_PRODUCT_NAME " Standalone",
                             "Please locate " + getProductAndVersion() + " Standalone to use plugin scanning",
                             (int) DialogId::locateForFile, this);
        return;
    }

    juce::Component::SafePointer<PluginBrowser> page (this);
    FileChooserSeam::choose ({ "Add Plugin", FileChooserSeam::Kind::fileOrFolder, {} },
                             [page] (const juce::File& chosen) {
                                 if (page != nullptr && chosen != juce::File())
                                     page->addPluginFile (chosen);
                             });
}

void PluginBrowser::addPluginFile (const juce::File& chosen)
{
    // The add goes on while the program answers; its box shows once it has ended, over whatever
    // page the window shows then.
    juce::Component::SafePointer<PluginBrowser> page (this);
    juce::Component::SafePointer<MainComponent> window (&main);
    const bool started =
        plugins->startPluginFileAdd (chosen, [page, window, chosen] (const UiContext::Plugins::FileAdd& outcome) {
            const auto notice = OneFileAddNotice::make (chosen, outcome.added, outcome.refusals, outcome.alreadyListed);

            if (page != nullptr)
            {
                if (! notice.isError())
                    page->refreshLists();

                page->updateScanFileButton();
            }

            if (window != nullptr)
                window->showInfoBox (notice.title, notice.text);
        });

    if (! started)
        return;

    updateScanFileButton();
    const auto waiting = OneFileAddNotice::makeWaiting (chosen, plugins->getFileAddTimeLimitMs());
    main.showInfoBox (waiting.title, waiting.text);
}

void PluginBrowser::updateScanFileButton()
{
    scanFileButton->setEnabled (plugins != nullptr && ! plugins->isAddingPluginFile());
}

void PluginBrowser::chooseSoundFolder (SoundFolder which, const juce::String& title)
{
    if (plugins == nullptr)
        return;

    juce::Component::SafePointer<PluginBrowser> page (this);
    FileChooserSeam::choose ({ title, FileChooserSeam::Kind::folder, {} }, [page, which] (const juce::File& chosen) {
        if (page == nullptr || chosen == juce::File())
            return;

        page->plugins->setSoundFolder (which, chosen.getFullPathName());

        if (which == SoundFolder::reverbs)
            page->categories.clear();

        page->refreshLists();
    });
}

void PluginBrowser::showPluginFolders()
{
    auto manager = std::make_unique<PluginFolderManager> (main, context);
    folderManager = manager.get();
    main.showDialog (PluginFolderManager::title, std::move (manager), {}, true, browserDialogColour, 1.0f);
}

//==============================================================================
void PluginBrowser::timerCallback()
{
    updateScanFileButton();

    if (scannerConsole != nullptr && scanner != nullptr)
    {
        juce::String lines, line;

        while (scanner->popConsoleLine (line))
            lines << line << "\n";

        if (lines.isNotEmpty())
            scannerConsole->appendLines (lines);
    }

    const bool busy = scanner != nullptr && scanner->isScanning();

    if (busy && ! scanInProgress)
    {
        scanInProgress = true;
        showConsole();
    }

    if (! busy && scanInProgress)
    {
        scanInProgress = false;

        if (plugins != nullptr)
            plugins->rebuildModuleLists();

        refreshLists();
        setDialogClosable (true);
        scannerConsole = nullptr;
    }
}

void PluginBrowser::showConsole()
{
    auto console = std::make_unique<ScannerConsole>();
    console->setInformation (informationText (safeScan));
    scannerConsole = console.get();
    main.showDialog ("Scanning for your Plugins", std::move (console), closeText, false, browserDialogColour,
                     consoleHeightFactor);
    setDialogClosable (false);
}

void PluginBrowser::setDialogClosable (bool closable)
{
    if (auto* dialog = main.getDialog())
        if (dialog->getContent() == scannerConsole.getComponent() && dialog->getFirstButton() != nullptr)
            dialog->getFirstButton()->setVisible (closable);
}

//==============================================================================
bool PluginBrowser::hasHelp()
{
    return true;
}

HelpComponent* PluginBrowser::showHelp (int pageIndex)
{
    juce::Array<int> pageIds;
    addHelpArea (categoriesHelpPage, pageIds, &categoryTree);
    addHelpArea (pluginListHelpPage, pageIds, &pluginTable);
    addHelpArea (optionsHelpPage, pageIds, clearButton.get(), reverbFolderButton.get());

    if (pageIndex < 0)
        pageIndex += pageIds.size();

    auto* help = new HelpComponent (getStyle(), *this, main.getWidth() * 2 / 3, pageIds, getHelpAreas(), pageIndex,
                                    browserDesktopLayoutMode, HelpWords { PELVANORE_PRODUCT_NAME, {} });
    help->showPage();
    return help;
}
