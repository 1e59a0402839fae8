#pragma once

// The list of the user's plug-in folders that the scanner searches besides the standard ones: the
// logic behind the plug-in folder panel and the scanner's reading of the setting "pluginFolders64".
// Edited here (a folder is added unless it is already listed, compared with case; a row is removed
// by its index) and stored so that every path comes back as it was:
//  - plain form, written while no folder holds ";", a double quote or a control character, nor
//    begins or ends with white space: the folders joined with ";". Read as it always was: split
//    at ";" (a double-quoted part keeps its ";", the quotes themselves are dropped), entries
//    trimmed, empty ones left out.
//  - escaped form otherwise: "%;" and then the folders joined with ";", each with ";", the double
//    quote, "%" and the control characters written as "%" and two hexadecimal digits.
//
// Message thread.

#include <juce_core/juce_core.h>

class PluginFolderList
{
public:
    PluginFolderList() = default;

    /** Reads the setting's text, in either form. */
    explicit PluginFolderList (const juce::String& settingText);

    /** Appends the folder unless it is listed already (exact, case-sensitive); true when added. */
    bool add (const juce::String& folder);

    /** Removes the row; false when there is no such row. */
    bool remove (int row);

    /** The setting's text, in the plain form when that keeps every folder, else the escaped one. */
    juce::String toSettingText() const;

    const juce::StringArray& getFolders() const noexcept { return folders; }
    int size() const noexcept { return folders.size(); }

private:
    juce::StringArray folders;
};
