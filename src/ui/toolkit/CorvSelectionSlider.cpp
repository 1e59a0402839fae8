#include "ui/toolkit/CorvSelectionSlider.h"

#include "model/SlotEditorWindow.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/SelectionSearchEditor.h"
#include "ui/toolkit/SelectorComponent.h"

namespace
{
const juce::String popupButtonText { "Close" };
constexpr int popupPlainEntries = 7; // up to this many entries the popup is a plain dialog's height
constexpr float popupMaxHeightFactor = 2.0f;

// Rack slots by group, and the palette entry of each group.
struct SlotGroup
{
    int lastSlot;
    int paletteIndex;
};

constexpr SlotGroup popupSlotGroups[] = {
    { 3, 2 },                         // the MIDI machines
    { 6, 3 },                         // tool, instrument, instrument effect
    { 10, 4 },                        // stomp, amp and its effect, cabinet
    { 13, 5 },                        // master effect, reverb cabinet, reverb
    { 14, UiStyle::markColourIndex }, // the patch's description
};
} // namespace

CorvSelectionSlider::CorvSelectionSlider (CorvSelectionSliderListener& listener, UiStyle& styleToUse, bool withSearch,
                                          juce::Colour highlightColour)
    : CorvComponent (styleToUse)
{
    grid = std::make_unique<SelectorComponent> (styleToUse, *this, listener, highlightColour);
    addAndMakeVisible (*grid);

    if (withSearch)
    {
        searchLine = std::make_unique<SelectionSearchEditor> (styleToUse);
        addAndMakeVisible (*searchLine);
    }

    setWantsKeyboardFocus (true);
}

CorvSelectionSlider::~CorvSelectionSlider() = default;

bool CorvSelectionSlider::keyPressed (const juce::KeyPress& key)
{
    if (searchLine != nullptr && searchLine->keyPressed (key))
    {
        grid->filter (searchLine->getSearchText());
        return true;
    }

    return grid->keyPressed (key);
}

void CorvSelectionSlider::resized()
{
    const int u = getStyle().unitSize;

    if (searchLine != nullptr)
    {
        searchLine->setBounds (u, 0, getWidth() - u, u);
        grid->setBounds (0, u, getWidth(), getHeight() - u);
    }
    else
    {
        grid->setBounds (getLocalBounds());
    }
}

float CorvSelectionSlider::heightFactorFor (int numEntries)
{
    if (numEntries <= popupPlainEntries)
        return 1.0f;

    return juce::jmin (popupMaxHeightFactor, (float) numEntries / (float) popupPlainEntries);
}

int CorvSelectionSlider::groupPaletteIndex (int rackSlot)
{
    if (rackSlot < 0)
        return UiStyle::baseColourIndex;

    for (const auto& group : popupSlotGroups)
        if (rackSlot <= group.lastSlot)
            return group.paletteIndex;

    return UiStyle::baseColourIndex;
}

//==============================================================================
void openListSelector (MainWindow& main, CorvSelectionSliderListener& listener, const juce::String& title,
                       CorvList& list)
{
    // Selecting a slot refreshes the window, which may rebuild the list: what the dialog needs of
    // it is taken first.
    const juce::String dialogTitle = title;
    auto& style = main.getStyle();
    const int slot = list.getRackSlot();
    const auto colour = style.palette[(size_t) CorvSelectionSlider::groupPaletteIndex (slot)];

    auto makePopup = [&] {
        auto popup = std::make_unique<CorvSelectionSlider> (listener, style, list.hasSearch(), colour);
        juce::StringArray entries;

        for (int i = 0; i < list.getNumItems(); ++i)
            entries.add (list.getItem (i).name);

        popup->getGrid().setEntries (entries);

        const int selected = list.getSelectedIndex();
        if (list.highlightsSelectionInPopup() && selected >= 0 && selected < list.getNumItems()
            && list.getItem (selected).name.isNotEmpty())
            popup->getGrid().setHighlighted (selected);

        return popup;
    };

    const int numEntries = list.getNumItems();
    std::unique_ptr<CorvSelectionSlider> popup;
    auto& openModules = main.getOpenModules();

    if (slot >= 0 && slot != openModules.getSelectedSlot())
    {
        // The first click on another slot's list selects that slot; only an empty slot's list
        // also opens its popup.
        const auto* holder = list.getRackSlotHolder();
        if (holder == nullptr || holder->getInstance() == nullptr)
            popup = makePopup();

        openModules.expand (slot);
        openModules.setSelectedSlot (slot);
        main.refresh();
    }
    else
    {
        popup = makePopup();
    }

    if (popup != nullptr)
        main.showDialog (dialogTitle, std::move (popup), popupButtonText, true, panelColour,
                         CorvSelectionSlider::heightFactorFor (numEntries));
}
