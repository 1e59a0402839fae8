#pragma once

// The one-line selector every section, page and editor uses instead of a combo box: a rounded face
// showing the current choice, optionally flanked by left and right arrow buttons that step through
// the items, and a click that opens the selector popup (CorvSelectionSlider) over the main window.
// It holds its items (a name and an id each), the selected index (-1 for none) and the face text,
// which follows the selection but may also be set on its own (a program list's face follows the
// module's current program). Changes are reported to CorvListListeners, last registered first.
//
// A list that belongs to a rack slot tells the popup so through getRackSlot() and
// getRackSlotHolder(): the popup then takes the slot's group colour, and a click on the list of a
// loaded slot that is not the selected one selects the slot instead of opening the popup.
//
// Message thread only.

#include "ui/toolkit/CorvComponent.h"
#include "ui/toolkit/TextFit.h"

#include <memory>
#include <vector>

class CorvList;
class CorvSelectionSlider;
class MainWindow;
class SlotEditorHolder;

/** Hears a list's changes. */
class CorvListListener
{
public:
    virtual ~CorvListListener() = default;

    /** The selected index changed with notification; the listener may remove itself (or others)
        from the list during the call. */
    virtual void listChanged (CorvList& list) = 0;

    /** The list was clicked, before its popup opens. */
    virtual void listClicked (CorvList& list);
};

/** Hears the choice made in a selector popup. */
class CorvSelectionSliderListener
{
public:
    virtual ~CorvSelectionSliderListener() = default;

    /** The entry at this index of the list's items was chosen. The popup may be deleted during the
        call; nothing of it may be used afterwards. */
    virtual void itemSelected (CorvSelectionSlider& popup, int index) = 0;
};

class CorvList : public CorvComponent,
                 public CorvSelectionSliderListener,
                 public juce::Button::Listener,
                 public juce::SettableTooltipClient
{
public:
    struct Item
    {
        juce::String name;
        int id = 0;
    };

    /** Face ground of a list without a colour of its own, and of the arrowless face. */
    static constexpr juce::uint32 plainFaceColour = 0xff242424;

    /** The line on the last pixel row of a plain arrowless face. */
    static constexpr juce::uint32 faceLineColour = 0xff505050;

    /** Below this many units of width the arrows are not shown. */
    static constexpr int minUnitsForArrows = 4;

    /** The main window supplies the style and hears the popup's choices; it must outlive the
        list. The name is the popup's title. A new list has no items and selects nothing. */
    CorvList (MainWindow& main, const juce::String& name, bool withArrows, bool withSearch);
    ~CorvList() override;

    //==============================================================================
    void addItem (const juce::String& name, int id);
    void clearItems();
    int getNumItems() const noexcept { return (int) items.size(); }
    const Item& getItem (int index) const { return items[(size_t) index]; }

    /** The selected index; -1 (or any index out of range) when nothing is selected. */
    int getSelectedIndex() const noexcept { return selectedIndex; }

    /** Shows the item's name when the index is an item's; stores the index (also one out of
        range) when it differs from the stored one, and then, with notify, tells the listeners.
        Selecting the selected index again only restores the face text. */
    void setSelectedIndex (int index, bool notify);

    /** Selects, without notification, the first item of exactly this name; when none has it, the
        face shows the name and nothing is selected. */
    void selectItemByName (const juce::String& name);

    /** Selects the first item with the id (nothing when none has it); with notify the listeners
        hear of it exactly once, also when the item was selected already. */
    void selectItemWithId (int id, bool notify);

    //==============================================================================
    /** Sets the face text by the display rule (faceText()); repaints when it changed. */
    void setDisplayedText (const juce::String& text);
    const juce::String& getDisplayedText() const noexcept { return displayedText; }

    /** The face's text as it is laid out, a line break between lines (a cut one's "..." in it). */
    juce::String getLaidOutText() const;

    /** The display rule: a trailing parenthesised part made only of digits and '_' (or empty),
        which keeps the names of module instances and catalogue entries unique, is not shown:
        'Delay (2)' shows as 'Delay'; 'Delay (two)' and 'Delay(2)' stay whole. */
    static juce::String faceText (const juce::String& text);

    /** The face colour; transparent black for none (the plain face). */
    void setFaceColour (juce::Colour colour);
    juce::Colour getFaceColour() const noexcept { return faceColour; }

    bool hasSearch() const noexcept { return withSearch; }
    bool hasArrows() const noexcept { return leftArrow != nullptr; }
    juce::DrawableButton* getLeftArrow() const noexcept { return leftArrow.get(); }
    juce::DrawableButton* getRightArrow() const noexcept { return rightArrow.get(); }
    MainWindow& getMainWindow() const noexcept { return main; }

    //==============================================================================
    /** Ignores null and listeners already present. */
    void addListener (CorvListListener* listener);
    void removeListener (CorvListListener* listener);

    //==============================================================================
    /** The rack slot the list chooses a module for; -1 for a list of no slot. */
    virtual int getRackSlot() const;

    /** The holder of that slot's module; null for a list of no slot. */
    virtual SlotEditorHolder* getRackSlotHolder() const;

    /** Whether the popup opens with the selected item highlighted. */
    virtual bool highlightsSelectionInPopup() const;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The popup's choice: selects it with notification, then hands the list to the main window,
        which closes the popup. */
    void itemSelected (CorvSelectionSlider& popup, int index) override;

private:
    /** Tells the listeners, last registered first; a listener may leave during its call. */
    void notifyListChanged();
    bool arrowsShown() const noexcept;
    void prepareFace();
    void prepareText();

    juce::Array<CorvListListener*> listeners;
    MainWindow& main;
    std::unique_ptr<juce::DrawableButton> leftArrow, rightArrow;
    float arrowAspect = 0.0f; // width over height of the left arrow's normal image
    juce::String displayedText;
    juce::Colour faceColour;
    const bool withSearch;
    std::vector<Item> items;
    int selectedIndex = -1;

    // Prepared for paint() by resized(), the colour and the text.
    juce::Colour textColour;
    juce::Font textFont;
    juce::Rectangle<int> textBox;
    juce::GlyphArrangement textGlyphs;
    TextFit wordKeepingText; // in place of textGlyphs for a text with a word too wide for a line
    bool keepsWords = false;
    juce::AffineTransform textTransform;
    juce::Rectangle<float> faceBounds;
    float corner = 0.0f;
    bool arrowFace = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvList)
};
