/*
 * Presents several plug-in lists as one table, back to back in the order given, with a toggle per
 * row that says whether the entry is shown. An entry is known by its fileOrIdentifier, and it
 * counts as shown while that text is absent from the hidden set. Toggle clicks and double clicks
 * on a row both end in a change to that set.
 */
#include "ui/main/PluginListModel.h"

#include "ui/toolkit/UiStyle.h"

namespace
{
/** The entry's identity, kept on its toggle. */
const juce::Identifier entryProperty { "entry" };
} // namespace

PluginListModel::PluginListModel (UiStyle& styleToUse, std::vector<const Entries*> listsToShow,
                                  std::set<juce::String>& hiddenEntries)
    : style (styleToUse),
      lists (std::move (listsToShow)),
      hidden (hiddenEntries)
{
}

// Walks the lists, taking each one's size off the row until it falls inside one. With lists of 3
// and 2 entries, row 4 becomes 1, the second list's last entry, while row 5 runs out and gives
// null. The pointer leads into the list itself, so it should not be kept across a change to that
// list.
const juce::PluginDescription* PluginListModel::getEntry (int row) const
{
    if (row < 0)
        return nullptr;

    for (const auto* list : lists)
    {
        if (row < list->size())
            return &list->getReference (row);

        row -= list->size();
    }

    return nullptr;
}

int PluginListModel::getNumRows()
{
    // Counted afresh on each call, so the table follows lists that grow or shrink.
    int rows = 0;

    for (const auto* list : lists)
        rows += list->size();

    return rows;
}

void PluginListModel::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    g.fillAll (selected ? juce::Colour (selectedRowColour) : juce::Colours::transparentWhite);
}

void PluginListModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected)
{
    const auto* entry = getEntry (row);

    if (entry == nullptr)
        return;

    juce::String text;

    switch ((Column) columnId)
    {
        case Column::name:
            text = entry->name;
            break;
        case Column::format:
            text = entry->pluginFormatName;
            break;
        case Column::file:
            text = entry->fileOrIdentifier;
            break;
        case Column::show:
            // This column holds a toggle component instead of painted text.
            return;
    }

    g.setColour (selected ? juce::Colours::white : juce::Colour (textColour));
    g.setFont (style.optima);
    const int padding = juce::roundToInt ((float) style.unitSize * cellPaddingUnits);
    g.drawFittedText (text, padding, 0, width - 2 * padding, height, juce::Justification::centredLeft, 1);
}

juce::Component* PluginListModel::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    if ((Column) columnId != Column::show)
    {
        // The table hands over ownership of the old component, so it must be deleted here when it
        // is not returned.
        delete existing;
        return nullptr;
    }

    auto* toggle = dynamic_cast<juce::ToggleButton*> (existing);

    if (toggle == nullptr)
    {
        delete existing;
        toggle = new juce::ToggleButton (juce::String());
        // The listener is added only on creation; a reused toggle already has it.
        toggle->addListener (this);
    }

    const auto* entry = getEntry (row);
    const auto identity = entry != nullptr ? entry->fileOrIdentifier : juce::String();
    // A reused toggle may have served another row, so identity and state are both written each
    // time. Without dontSendNotification this would call buttonClicked() and edit the hidden set
    // during a mere refresh.
    toggle->getProperties().set (entryProperty, identity);
    toggle->setToggleState (hidden.count (identity) == 0, juce::dontSendNotification);

    if (row >= 0)
    {
        // Grows to reach the row: row 7 with five places makes eight. flipShown() finds the toggle
        // here.
        if ((size_t) row >= toggles.size())
            toggles.resize ((size_t) row + 1);

        toggles[(size_t) row] = toggle;
    }

    return toggle;
}

void PluginListModel::buttonClicked (juce::Button* button)
{
    const auto identity = button->getProperties()[entryProperty].toString();

    // The button has already flipped by now, so this is the new state: on means shown.
    if (button->getToggleState())
        hidden.erase (identity);
    else
        hidden.insert (identity);
}

void PluginListModel::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    flipShown (row);
}

void PluginListModel::flipShown (int row)
{
    const auto* entry = getEntry (row);

    if (entry == nullptr)
        return;

    const auto& identity = entry->fileOrIdentifier;
    // The state after the flip: true if the entry was hidden until now.
    const bool shownNow = hidden.count (identity) != 0;

    if (shownNow)
        hidden.erase (identity);
    else
        hidden.insert (identity);

    // The remembered toggle may since have been given to another entry, so its identity is
    // compared before its state is changed. Row is not negative here, as getEntry() found an entry
    // for it.
    if ((size_t) row < toggles.size() && toggles[(size_t) row] != nullptr
        && toggles[(size_t) row]->getProperties()[entryProperty].toString() == identity)
        toggles[(size_t) row]->setToggleState (shownNow, juce::dontSendNotification);
}
