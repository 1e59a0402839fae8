#pragma once

// The list of the user's plug-in folders that the scanner searches besides the standard ones: the
// logic behind the plug-in folder panel. It is read from the setting "pluginFolders64" (split at
// ";", double quotes respected), edited (a folder is added unless it is already listed, compared
// with case; a row is removed by its index) and written back joined with ";".
//
// Message thread.

#include <juce_core/juce_core.h>

class PluginFolderList
{
public:
    PluginFolderList() = default;

    /** Splits the setting's text into folders. */
    explicit PluginFolderList (const juce::String& settingText);

    /** Appends the folder unless it is listed already (exact, case-sensitive); true when added. */
    bool add (const juce::String& folder);

    /** Removes the row; false when there is no such row. */
    bool remove (int row);

    /** The setting's text: the folders joined with ";". */
    juce::String toSettingText() const;

    const juce::StringArray& getFolders() const noexcept { return folders; }
    int size() const noexcept { return folders.size(); }

private:
    juce::StringArray folders;
};
