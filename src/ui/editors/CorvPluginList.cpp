/*
 * Keeps the list's indices in step with the populators that supplied the entries. refresh() fills
 * the list and records in entryCounts how many entries each populator gave; listChanged() walks
 * those counts to hand a choice back to its populator. Both then read the rack again for the face
 * colour, so the rack, not the list, decides what counts as loaded.
 */
#include "ui/editors/CorvPluginList.h"

#include "model/RackSlot.h"
#include "ui/toolkit/CorvSelectionSlider.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/SectionComponent.h"

namespace
{
constexpr int emptyEntryId = 1;
} // namespace

CorvPluginList::CorvPluginList (MainWindow& mainToUse, const UiContext& contextToUse, const juce::String& name,
                                int slotToChoose)
    : CorvList (mainToUse, name, false, true),
      context (contextToUse),
      slot (slotToChoose)
{
    // The list is its own listener, so a choice made in it arrives at listChanged().
    addListener (this);
}

CorvPluginList::~CorvPluginList()
{
    removeListener (this);
}

juce::String CorvPluginList::emptyEntryText (int slot)
{
    return slot == slotIndex (RackSlot::instrument) ? "No Instrument" : "None";
}

void CorvPluginList::addPopulator (std::unique_ptr<CorvPluginListPopulator> populator)
{
    // The order counts: entries appear in it, and when two populators report a current entry the
    // later one wins.
    populators.push_back (std::move (populator));
}

SlotEditorHolder* CorvPluginList::getRackSlotHolder() const
{
    return context.getRack().getSlot (slot);
}

juce::Colour CorvPluginList::getLoadedFaceColour() const
{
    auto& style = getStyle();
    const auto colour = style.palette[(size_t) CorvSelectionSlider::groupPaletteIndex (slot)];
    return style.shade > 0.0f ? colour.darker (style.shade) : colour;
}

void CorvPluginList::updateFaceColour()
{
    const bool loaded = slot >= 0 && context.getRack().getModule (slot) != nullptr;
    setFaceColour (loaded ? getLoadedFaceColour() : juce::Colour());
}

void CorvPluginList::refresh()
{
    setSelectedIndex (-1, false);
    clearItems();
    setDisplayedText ({});
    addItem (emptyEntryText (slot), emptyEntryId);

    entryCounts.clear();
    int current = -1;

    for (auto& populator : populators)
    {
        juce::StringArray names;
        const int own = populator->populate (names);
        // Taken before the names are added, this turns a populator's own position into a list
        // index: after "None" and one help entry it is 2, so own position 3 becomes index 5.
        const int first = getNumItems();
        entryCounts.push_back (names.size());

        for (const auto& name : names)
            addItem (name, getNumItems() + 1);

        if (own >= 0)
            current = first + own;
    }

    if (current >= 0)
    {
        setSelectedIndex (current, false);
    }
    else
    {
        const auto name = processorDisplayName (context.getRack(), slot);

        if (name.isNotEmpty())
            selectItemByName (name);
        else
            setSelectedIndex (0, false);
    }

    updateFaceColour();
}

void CorvPluginList::listChanged (CorvList&)
{
    // An index past the end counts as no choice, and neither branch below runs.
    const int chosen = getSelectedIndex() < getNumItems() ? getSelectedIndex() : -1;
    juce::StringArray errors;

    if (chosen == 0)
    {
        for (auto& populator : populators)
            errors.add (populator->choose (*this, {}));
    }
    else if (chosen > 0)
    {
        // Find the populator whose entry was chosen; the others are cleared only when that entry
        // replaces the module (a help page leaves the slot as it is).
        CorvPluginListPopulator* owner = nullptr;
        int start = 0;

        // Index 0 is the empty entry, so a populator's range begins one after start. With counts 1
        // and 5, choice 3 is outside the first range (1 to 1) and inside the second (2 to 6), so
        // the second populator owns it.
        for (size_t i = 0; i < populators.size() && i < entryCounts.size(); ++i)
        {
            if (start < chosen && chosen <= start + entryCounts[i])
                owner = populators[i].get();

            start += entryCounts[i];
        }

        if (owner != nullptr)
        {
            const auto name = getItem (chosen).name;
            errors.add (owner->choose (*this, name));

            // The owner is left out because its clear() could unload the module its choose() just
            // loaded.
            if (owner->replacesModule())
                for (auto& populator : populators)
                    if (populator.get() != owner)
                        errors.add (populator->clear (*this, chosen));

            // The module stayed, so the selection goes back from the chosen entry to the module.
            if (! owner->replacesModule())
                refresh();
        }
    }

    updateFaceColour();
    showErrors (errors);
}

void CorvPluginList::showErrors (const juce::StringArray& errors)
{
    // Success leaves an empty text in the array, which opens no box.
    for (const auto& error : errors)
        if (error.isNotEmpty())
            getMainWindow().showInfoBox ("Error", error);
}

//==============================================================================
CorvPluginList* addPluginList (SectionComponent& section, MainWindow& main, const UiContext& context,
                               const juce::String& name, int slot, juce::Component* companion,
                               CorvProgramList* programList, bool withHelp, const juce::String& tooltip)
{
    auto* list = section.own (std::make_unique<CorvPluginList> (main, context, name, slot));
    list->setTooltip (tooltip);
    section.addAndMakeVisible (*list);

    // Added first, so the help entry stands above the modules.
    if (withHelp)
        list->addPopulator (std::make_unique<CorvPluginListPopulatorHelp> (context, slot));

    list->addPopulator (std::make_unique<CorvPluginListPopulatorPlugin> (context, slot, companion, programList));

    if (companion != nullptr)
        companion->toFront (false);

    return list;
}
