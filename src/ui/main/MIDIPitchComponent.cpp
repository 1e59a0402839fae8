#include "ui/main/MIDIPitchComponent.h"

#include "ui/main/SectionRowGrid.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/UiStyle.h"

namespace
{
/** The selected item's id, or 0 when nothing is selected. */
int selectedItemId (const CorvList& list)
{
    const int index = list.getSelectedIndex();
    return index >= 0 && index < list.getNumItems() ? list.getItem (index).id : 0;
}

/** Selects the item with the id without notification; else shows the text with nothing selected. */
void showById (CorvList& list, int id, const juce::String& textWithoutItem)
{
    for (int i = 0; i < list.getNumItems(); ++i)
    {
        if (list.getItem (i).id == id)
        {
            list.setSelectedIndex (i, false);
            return;
        }
    }

    list.setSelectedIndex (-1, false);
    list.setDisplayedText (textWithoutItem);
}
} // namespace

MIDIPitchComponent::MIDIPitchComponent (MainWindow& mainToUse, const UiContext& contextToUse, Edition editionToUse)
    : SectionComponent (contextToUse.getStyle(), contextToUse.getStyle().palette[(size_t) UiStyle::baseColourIndex],
                        "Articulation", juce::Colours::black, sectionHeaderFactor),
      main (mainToUse),
      context (contextToUse),
      edition (editionToUse)
{
    if (edition == Edition::guitar)
    {
        bendsList = addList ("Bends", "Pitch bends and Vibrato", "Pitch bends and Vibrato", bendsLabel);
        bendsList->addItem ("Disabled", bendsDisabledId);
        for (const int range : { 2, 12, 1, 4, 6 })
            bendsList->addItem ("Bend, Range " + juce::String (range) + (range == 2 ? " (Default)" : ""), range);
    }

    legatoList = addList ("Legato", "Legato / Maximum added sustain",
                          "Add artificial sustain to each note until the next note appears. When notes connect this "
                          "way, many synths will make smooth legato transitions.",
                          legatoLabel);
    legatoList->addItem ("Disabled", legatoDisabledId);
    legatoList->addItem ("Enabled / No added sustain", 2);
    for (const int ms : { 5, 10, 20, 50, 100, 250, 500 })
        legatoList->addItem ("Enabled / " + juce::String (ms) + " ms", ms);
    legatoList->addItem ("Enabled / 1 second", 999);
    legatoList->addItem ("Enabled / Infinite sustain", legatoInfiniteMs);

    afterTouchList = addList ("Aftertouch", "Aftertouch",
                              "Add MIDI Aftertouch (polyphonic pressure) messages for every note. Some synths will "
                              "react to this with interesting dynamics, for example when palm muting.",
                              afterTouchLabel);
    afterTouchList->addItem ("Disabled", 1);
    afterTouchList->addItem ("Enabled", 2);

    refreshSection (false);
}

MIDIPitchComponent::~MIDIPitchComponent() = default;

CorvList* MIDIPitchComponent::addList (const juce::String& label, const juce::String& name, const juce::String& tooltip,
                                       juce::Label*& labelOut)
{
    labelOut = own (addLabel (label, {}));
    addAndMakeVisible (labelOut);
    auto* list = own (std::make_unique<CorvList> (main, name, false, false));
    list->addListener (this);
    list->setRepaintsOnMouseActivity (false);
    list->setTooltip (tooltip);
    addAndMakeVisible (list);
    return list;
}

void MIDIPitchComponent::refreshSection (bool)
{
    refreshControl (Controls::pitchBends);
    refreshControl (Controls::legato);
    refreshControl (Controls::afterTouch);
}

void MIDIPitchComponent::refreshControl (int id)
{
    if (id == Controls::legato)
    {
        const int ms = controls.getInt (Controls::legato);
        const int shownId = ms <= 0 ? legatoDisabledId : juce::jmin (ms, legatoInfiniteMs);
        showById (*legatoList, shownId, "Enabled / " + juce::String (ms) + " ms");
    }
    else if (id == Controls::afterTouch)
    {
        afterTouchList->setSelectedIndex (controls.getInt (Controls::afterTouch) > 0 ? 1 : 0, false);
    }
    else if (id == Controls::pitchBends && bendsList != nullptr)
    {
        const int mode = controls.getInt (Controls::pitchBends);
        const int range = (int) (int8_t) controls.getInt (Controls::pitchBendRange);
        showById (*bendsList, mode < 1 ? bendsDisabledId : range, "Enabled (Range " + juce::String (range) + ")");
    }
}

void MIDIPitchComponent::resized()
{
    SectionComponent::resized();

    const SectionRowGrid grid (main.getRowHeight(), getWidth());
    int y = grid.firstRowY();

    for (auto [label, list] : { std::pair { bendsLabel, bendsList }, std::pair { legatoLabel, legatoList },
                                std::pair { afterTouchLabel, afterTouchList } })
    {
        if (list == nullptr)
            continue;

        label->setBounds (grid.label (y));
        list->setBounds (grid.widget (y));
        y += grid.u + grid.c;
    }
}

void MIDIPitchComponent::addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds)
{
    if (helpOwner == nullptr)
        return;

    if (bendsList != nullptr)
        helpOwner->addHelpArea (bendsHelpPage, pageIds, this);

    helpOwner->addHelpArea (legatoHelpPage, pageIds, this);
    helpOwner->addHelpArea (afterTouchHelpPage, pageIds, this);
}

void MIDIPitchComponent::listChanged (CorvList& list)
{
    const int index = list.getSelectedIndex();
    const bool chosen = index > 0 && index < list.getNumItems();

    if (&list == bendsList)
    {
        if (chosen)
            controls.apply (Controls::pitchBendRange, selectedItemId (list));

        controls.apply (Controls::pitchBends, index == 0 ? 0 : bendsOnMode);
    }
    else if (&list == legatoList)
    {
        const int id = selectedItemId (list);
        controls.apply (Controls::legato, id > legatoDisabledId ? id : 0);
    }
    else if (&list == afterTouchList)
    {
        controls.apply (Controls::afterTouch, chosen ? 1 : 0);
    }
}
