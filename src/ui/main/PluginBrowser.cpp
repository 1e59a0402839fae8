#include "ui/main/PluginBrowser.h"

#include "ui/main/MainComponent.h"
#include "ui/main/PluginFolderManager.h"
#include "ui/toolkit/FileChooserSeam.h"
#include "ui/toolkit/HelpComponent.h"

namespace
{
using SoundFolder = UiContext::Plugins::SoundFolder;

constexpr int browserGapsPerRow = 6;
constexpr float buttonRowFactor = 1.3f;
constexpr float titleRowFactor = 1.5f;
constexpr float closeButtonUnits = 1.5f;
constexpr int numButtons = 8;
constexpr int buttonGapsPerWidth = 9;
constexpr float tableRowUnits = 0.8f;
constexpr int browserDesktopLayoutMode = 3;
constexpr float consoleHeightFactor = 1.0f;

constexpr int categoriesHelpPage = 76;
constexpr int pluginListHelpPage = 77;
constexpr int optionsHelpPage = 78;

const juce::Colour browserDialogColour { 0xffc8c8c8 };
const juce::String closeText { "Close" };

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

    logView.setMultiLine (true, false);
    logView.setReadOnly (true);
    informationView.setMultiLine (true, true);
    informationView.setReadOnly (true);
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

    const int width = getWidth();
    const int height = getHeight();
    const int r = main.getRowHeight();
    const int e = r / browserGapsPerRow;
    const int u = getStyle().unitSize;
    const int y = (int) (buttonRowFactor * (float) r) + 2 * e + 2 * (u / browserGapsPerRow);
    const int w = (width - buttonGapsPerWidth * e) / numButtons;

    titleLabel->setBounds (0, 0, width, (int) (titleRowFactor * (float) r));

    clearButton->setBounds (e, y, w, r);
    scanSafeButton->setBounds (4 * e + w, y, w, r);
    scanUnsafeButton->setBounds (4 * e + 2 * w, y, w, r);
    scanFileButton->setBounds (4 * e + 3 * w, y, w, r);
    pluginFoldersButton->setBounds (7 * e + 4 * w, y, w, r);
    sfzFolderButton->setBounds (7 * e + 5 * w, y, w, r);
    cabinetFolderButton->setBounds (7 * e + 6 * w, y, w, r);
    reverbFolderButton->setBounds (7 * e + 7 * w, y, w, r);

    const int closeSize = (int) (closeButtonUnits * (float) u);
    closeButton.setBounds ((int) ((float) width - closeButtonUnits * (float) u - (float) (u / browserGapsPerRow)),
                           u / browserGapsPerRow, closeSize, closeSize);

    const int top = (int) (titleRowFactor * (float) r) + e + (int) (buttonRowFactor * (float) r) + 2 * e;
    const int listHeight = height - r - 2 * e - y;
    categoryTree.setBounds (e, top, width / 4, listHeight);
    const int tableX = 2 * e + width / 4;
    pluginTable.setBounds (tableX, top, width - e - tableX, listHeight);

    using Column = PluginListModel::Column;
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                      | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    auto header = std::make_unique<juce::TableHeaderComponent>();
    header->addColumn ("Show", (int) Column::show, width / 20, width / 20, -1, flags);
    header->addColumn ("Name", (int) Column::name, width / 4, width / 4, -1, flags);
    header->addColumn ("Format", (int) Column::format, width / 8, width / 8, -1, flags);
    header->addColumn ("File", (int) Column::file, width / 4, width / 8, -1, flags);
    pluginTable.setHeader (std::move (header));
    pluginTable.setRowHeight (juce::jmax (1, (int) (tableRowUnits * (float) u)));
    pluginTable.setHeaderHeight (u);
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
        locateStandalone();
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

void PluginBrowser::locateStandalone()
{
    // On Linux the user picks the executable itself.
    juce::Component::SafePointer<PluginBrowser> page (this);
    FileChooserSeam::choose ({ "Find " PELVANORE_PRODUCT_NAME " Standalone", FileChooserSeam::Kind::file, {} },
                             [page] (const juce::File& chosen) {
                                 if (page == nullptr || chosen == juce::File())
                                     return;

                                 juce::String path;

                                 if (page->plugins->acceptStandalone (chosen, path))
                                     page->startScan (path);
                                 else
                                     page->main.showInfoBox ("Error", "Could not open " + page->getProductAndVersion()
                                                                          + " Standalone 64-bit");
                             });
}

void PluginBrowser::scanOneFile()
{
    if (plugins == nullptr)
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
                                 if (page == nullptr || chosen == juce::File())
                                     return;

                                 if (! page->plugins->addPluginFile (chosen))
                                 {
                                     page->main.showInfoBox ("Error", "Could not open " + chosen.getFullPathName());
                                     return;
                                 }

                                 page->plugins->rebuildModuleLists();
                                 page->refreshLists();
                             });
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
