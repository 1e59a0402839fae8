#pragma once

// The list of MIDI machine scripts the script editor page shows: every "*.lua" file in the scripts
// folder and its sub-folders, each shown as its path relative to the folder without the extension
// ("Helpers/Chords"), in the order of those names ignoring capitals (as the patch list is), and the
// script selected in it,
// which is also the page's open script. A click on a row selects that row's script; the page hears
// it through scriptSelected(). Rows outside the current list draw nothing.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class UiStyle;

class ScriptListModel : public juce::TableListBoxModel
{
public:
    static constexpr int filesColumnId = 1;
    static constexpr juce::uint32 selectedRowColour = 0xff808080;
    static constexpr juce::uint32 rowTextColour = 0xff555555;

    /** The style must outlive the model. */
    ScriptListModel (UiStyle& style, const juce::File& scriptsFolder);
    ~ScriptListModel() override;

    /** Reads the folder's scripts again. */
    void refresh();

    /** Selects the script of the row (the empty file for a row outside the list), then tells
        scriptSelected() the new and the previous script. */
    void selectRow (int row);

    /** The text a row shows for the script: its path relative to the folder without ".lua". */
    juce::String displayName (const juce::File& script) const;

    /** The index of the first listed script equal to the file (ignoring case), or -1. */
    int indexOf (const juce::File& script) const;

    const juce::Array<juce::File>& getScripts() const noexcept { return scripts; }
    const juce::File& getScriptsFolder() const noexcept { return scriptsFolder; }
    const juce::File& getCurrentScript() const noexcept { return currentScript; }

    //==============================================================================
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;

protected:
    /** The selection changed from the previous script to the new one (either may be the empty
        file). */
    virtual void scriptSelected (const juce::File& newScript, const juce::File& previousScript) = 0;

    UiStyle& listStyle;
    const juce::File scriptsFolder;
    juce::Array<juce::File> scripts;
    juce::File currentScript;
};
