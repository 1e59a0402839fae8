/*
 * Edits a list of plug-in folders in memory and writes it to the settings when the editor is
 * destroyed. The constructor fills the model from the stored text, and the buttons change the
 * model in place, after which the list box has to be told. The save button stores nothing itself:
 * it closes the dialog, and the destructor does the storing.
 */
#include "ui/main/PluginFolderManager.h"

#include "ui/bridge/WindowSettings.h"
#include "ui/main/MainComponent.h"
#include "ui/toolkit/FileChooserSeam.h"

namespace
{
constexpr int managerGapsPerRow = 6;
constexpr float folderRowUnits = 1.5f;
} // namespace

const juce::String PluginFolderManager::title { "Scan these folders for plugins:" };

//==============================================================================
PluginFolderListModel::PluginFolderListModel (UiStyle& styleToUse)
    : style (styleToUse)
{
}

int PluginFolderListModel::getNumRows()
{
    return folders.size();
}

void PluginFolderListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    g.setColour (selected ? juce::Colour (selectedRowColour) : juce::Colours::transparentWhite);
    g.fillRect (0, 0, width, height);

    const auto& rows = folders.getFolders();

    // A list box can ask for rows past the last one; those, and empty entries, get just the
    // background.
    if (! juce::isPositiveAndBelow (row, rows.size()) || rows[row].isEmpty())
        return;

    g.setColour (selected ? juce::Colours::white : juce::Colour (textColour));
    g.setFont (style.optima);
    // The y given here is the text's baseline: with a unit of 20 the row is 30 high, the baseline
    // at 20 and the text starts at x 10.
    g.drawSingleLineText (rows[row], juce::roundToInt ((float) style.unitSize * textInsetUnits), style.unitSize);
}

//==============================================================================
PluginFolderManager::PluginFolderManager (MainComponent& mainToUse, const UiContext& contextToUse)
    : CorvComponent (mainToUse.getStyle()),
      main (mainToUse),
      context (contextToUse),
      model (mainToUse.getStyle())
{
    setComponentID (title);

    model.getFolders() = PluginFolderList (context.getSettings().getValue (SettingsKeys::pluginFolders));

    list.setModel (&model);
    list.setRowHeight (juce::jmax (1, (int) ((float) getStyle().unitSize * folderRowUnits)));
    addAndMakeVisible (list);

    addFolderButton = addButton (this, "Add Folder", "Add Folder");
    removeFolderButton = addButton (this, "Remove Folder", "Remove Folder");
    saveFoldersButton = addButton (this, "Save", "Save folders");
}

PluginFolderManager::~PluginFolderManager()
{
    // The value has to be set before saveSettings(), or the save would miss this session's
    // changes.
    context.getSettings().setValue (SettingsKeys::pluginFolders, model.getFolders().toSettingText());
    context.getSession().saveSettings();
    list.setModel (nullptr);
}

void PluginFolderManager::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int r = main.getRowHeight();
    // Example: 600 x 400 with a row height of 30 gives m = 5. The list is 590 x 360 at x 5, and
    // the buttons stand at y 365 with x 5, 110 and 490.
    const int m = r / managerGapsPerRow;

    list.setBounds (m, 0, width - 2 * m, height - r - 2 * m);
    addFolderButton->setBounds (m, height - r - m, buttonWidth, r);
    removeFolderButton->setBounds (2 * m + buttonWidth, height - r - m, buttonWidth, r);
    saveFoldersButton->setBounds (width - 2 * m - buttonWidth, height - r - m, buttonWidth, r);
}

juce::File PluginFolderManager::getChooserStart() const
{
    const auto& folders = model.getFolders().getFolders();

    // Searches from the end, so if the last folder is gone the one listed before it is tried, and
    // so on. The path test comes first because juce::File expects an absolute path.
    for (int i = folders.size(); --i >= 0;)
        if (juce::File::isAbsolutePath (folders[i]) && juce::File (folders[i]).isDirectory())
            return juce::File (folders[i]);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

bool PluginFolderManager::addFolder (const juce::String& folder)
{
    if (! model.getFolders().add (folder))
        return false;

    // updateContent() picks up the new row count; repaint() redraws rows whose text may have
    // changed.
    list.updateContent();
    list.repaint();
    return true;
}

void PluginFolderManager::buttonClicked (juce::Button* button)
{
    if (button == addFolderButton.get())
    {
        // The chooser may answer after the dialog has closed; the safe pointer is null by then and
        // the answer is dropped. An empty file means that nothing was chosen.
        juce::Component::SafePointer<PluginFolderManager> manager (this);
        FileChooserSeam::choose ({ "Please select directory...", FileChooserSeam::Kind::folder, getChooserStart() },
                                 [manager] (const juce::File& chosen) {
                                     if (manager != nullptr && chosen != juce::File())
                                         manager->addFolder (chosen.getFullPathName());
                                 });
    }
    else if (button == removeFolderButton.get())
    {
        // This is -1 when no row is selected; the list box is refreshed only if remove() reports a
        // change.
        const int row = list.getSelectedRow();

        if (model.getFolders().remove (row))
        {
            list.updateContent();
            list.repaint();
        }
    }
    else if (button == saveFoldersButton.get())
    {
        // The dialog owns this editor and its button: it goes after the click has returned.
        juce::Component::SafePointer<MainComponent> window (&main);
        // Captures the window and not the editor, since closeDialog() takes the editor away while
        // this function is still running. The window may itself be gone by the time the message
        // arrives, hence the null test.
        juce::MessageManager::callAsync ([window] {
            if (window == nullptr)
                return;

            window->closeDialog();
            window->refresh();
        });
    }
}
