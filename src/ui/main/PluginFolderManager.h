#pragma once

// The plug-in folder editor, shown in the main window's dialog from the plug-in browser: the
// folders the scanner searches besides the standard ones (the setting "pluginFolders64", split at
// ";" with double quotes respected), with "Add Folder" (a folder chooser; a folder already listed,
// compared with case, is not added twice), "Remove Folder" (the selected row) and "Save folders",
// which closes the dialog. The folders are stored, joined with ";", whenever the editor goes away,
// however the dialog was closed. Rows are drawn by PluginFolderListModel: grey with white text when
// selected, else dark grey text, which starts textInsetUnits of the style's unit inside the row (not
// on the list's edge, which lies close to the dialog's). "Add Folder" opens its chooser in the
// folder last listed when that still exists, else in the user's home folder.
//
// Layout (W x H, r the window's row height, m = r / 6): the list (m, 0, W - 2m, H - r - 2m); the
// buttons 100 x r at y H - r - m: "Add Folder" at m, "Remove Folder" at 2m + 100, "Save folders" at
// W - 2m - 100.
//
// "Save folders" closes the dialog on the next turn of the message loop, after its click has
// returned, since the dialog owns the editor and the button.
//
// Message thread only.

#include "model/PluginFolderList.h"
#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvComponent.h"

#include <memory>

class MainComponent;

/** The rows of the folder list. */
class PluginFolderListModel : public juce::ListBoxModel
{
public:
    static constexpr juce::uint32 selectedRowColour = 0xff808080;
    static constexpr juce::uint32 textColour = 0xff555555;
    static constexpr float textInsetUnits = 0.5f;

    /** The style must outlive the model. */
    explicit PluginFolderListModel (UiStyle& style);

    PluginFolderList& getFolders() noexcept { return folders; }
    const PluginFolderList& getFolders() const noexcept { return folders; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

private:
    UiStyle& style;
    PluginFolderList folders;
};

class PluginFolderManager : public CorvComponent,
                            public juce::Button::Listener
{
public:
    /** The dialog's title. */
    static const juce::String title;

    static constexpr int buttonWidth = 100;

    /** The window and the context's collaborators must outlive the editor. */
    PluginFolderManager (MainComponent& main, const UiContext& context);

    /** Stores the folders under "pluginFolders64". */
    ~PluginFolderManager() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** Adds the folder unless it is listed already; true when added. */
    bool addFolder (const juce::String& folder);

    /** Where "Add Folder" opens its chooser: the folder last listed while it exists, else the
        user's home folder. */
    juce::File getChooserStart() const;

    const juce::StringArray& getFolders() noexcept { return model.getFolders().getFolders(); }
    juce::ListBox& getList() noexcept { return list; }
    CorvButton& getAddButton() const noexcept { return *addFolderButton; }
    CorvButton& getRemoveButton() const noexcept { return *removeFolderButton; }
    CorvButton& getSaveButton() const noexcept { return *saveFoldersButton; }

private:
    MainComponent& main;
    UiContext context;
    PluginFolderListModel model;
    juce::ListBox list;
    std::unique_ptr<CorvButton> addFolderButton;
    std::unique_ptr<CorvButton> removeFolderButton;
    std::unique_ptr<CorvButton> saveFoldersButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginFolderManager)
};
