#pragma once

// The face of one category in the plug-in browser's tree: its name in dark grey, or white on grey
// while it is the selected category, the one whose model the table shows (also for a face the tree
// makes anew). A press released over the label shows the category's model in the table; a press
// that leaves the label first selects nothing. The browser keeps which label shows as selected; a
// label going away while it is the one clears that.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class PluginListModel;
class UiStyle;

class ItemLabel : public juce::Label
{
public:
    static constexpr juce::uint32 textColour = 0xff555555;
    static constexpr juce::uint32 selectedTextColour = 0xffffffff;
    static constexpr juce::uint32 selectedBackground = 0xff808080;

    /** The table, the model and the browser's selected label must outlive the label. */
    ItemLabel (UiStyle& style, const juce::String& name, juce::TableListBox& table, PluginListModel& model,
               ItemLabel*& selectedLabel);
    ~ItemLabel() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Shows the category in the table and marks this label as the selected one. */
    void select();

    /** Draws the label as selected or not. */
    void showSelected (bool selected);

    /** Draws this label as the selected one, and the one that was as not selected. */
    void markSelected();

private:
    juce::TableListBox& table;
    PluginListModel& model;
    bool pressed = false;
    ItemLabel*& selectedLabel;
};
