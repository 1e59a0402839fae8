#pragma once

// The selector popup a CorvList opens over the main window: its entries as a grid
// (SelectorComponent), with a type-to-search line on top for lists built with search
// (SelectionSearchEditor). The main window shows it as a dialog with a "Close" button and gives
// it the keyboard focus; keys go to the search line first and then to the grid. A choice reaches
// the popup's listener (normally the list), which has the main window close the dialog.
//
// openListSelector() builds and shows the popup for a list: coloured by the list's rack-slot
// group, and for a slot list whose slot is not the selected one it first selects that slot (and
// opens no popup when the slot holds a module).
//
// Message thread only.

#include "ui/toolkit/CorvComponent.h"

#include <memory>

class CorvList;
class CorvSelectionSliderListener;
class MainWindow;
class SelectionSearchEditor;
class SelectorComponent;

class CorvSelectionSlider : public CorvComponent
{
public:
    /** The listener hears the choice and must outlive the popup. */
    CorvSelectionSlider (CorvSelectionSliderListener& listener, UiStyle& style, bool withSearch,
                         juce::Colour highlightColour);
    ~CorvSelectionSlider() override;

    SelectorComponent& getGrid() noexcept { return *grid; }

    /** The search line; null for a popup without search. */
    SelectionSearchEditor* getSearchLine() noexcept { return searchLine.get(); }

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    //==============================================================================
    /** How much taller than a plain dialog the popup of this many entries is. */
    static float heightFactorFor (int numEntries);

    /** The palette entry of a rack slot's group colour (the base colour for no slot). */
    static int groupPaletteIndex (int rackSlot);

private:
    std::unique_ptr<SelectorComponent> grid;
    std::unique_ptr<SelectionSearchEditor> searchLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvSelectionSlider)
};

/** Opens the list's selector popup over the main window with the title, reporting the choice to
    the listener. For a list of a rack slot other than the main window's selected slot, the slot
    becomes the selected one first, and a slot holding a module opens no popup. */
void openListSelector (MainWindow& main, CorvSelectionSliderListener& listener, const juce::String& title,
                       CorvList& list);
