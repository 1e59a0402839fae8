#pragma once

// The plug-in browser's table model for one category: the rows of its lists, one after another
// (each list in the browser's alphabetical order), in four columns: "Show" (a toggle), "Name",
// "Format" and "File". A cleared "Show" box puts the entry's file or identifier into the browser's
// set of hidden entries, which lives only while the page shows; a double click on a row flips it.
// Rows are grey with white text when selected, else dark grey text on the table's white. A cell's
// text keeps cellPaddingUnits of the style's unit clear at either side, so that a text fitted to its
// cell (squeezed, then cut short with an ellipsis) never runs into the next column's.
//
// Message thread only.

#include <juce_audio_processors/juce_audio_processors.h>

#include <set>
#include <vector>

class UiStyle;

class PluginListModel : public juce::TableListBoxModel,
                        public juce::Button::Listener
{
public:
    using Entries = juce::Array<juce::PluginDescription>;

    enum class Column
    {
        show = 1,
        name,
        format,
        file
    };

    static constexpr juce::uint32 selectedRowColour = 0xff808080;
    static constexpr juce::uint32 textColour = 0xff555555;
    static constexpr float cellPaddingUnits = 0.25f;

    /** The style, the lists and the set of hidden entries must outlive the model. */
    PluginListModel (UiStyle& style, std::vector<const Entries*> lists, std::set<juce::String>& hidden);

    /** The entry of the row across the lists; null outside them. */
    const juce::PluginDescription* getEntry (int row) const;

    /** Flips the row's entry between hidden and shown and sets its toggle to match (a double click
        on the row). */
    void flipShown (int row);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void buttonClicked (juce::Button* button) override;

private:
    UiStyle& style;
    std::vector<const Entries*> lists;
    std::set<juce::String>& hidden;
    std::vector<juce::Component::SafePointer<juce::ToggleButton>> toggles; // the cells' toggles, by row
};
