#pragma once

// What the plug-in browser lists, by category: every entry the catalogue's readers give (hosted
// plug-ins, SFZ banks, MIDI machines, cabinet and reverb files), sorted by name and then into eight
// lists by exact format name and kind ("VST3" and "LV2" instruments and effects, "SFZ",
// "MidiMachine", "Cabinet", "Reverb"; any other format is left out), and the tree of twelve
// categories that show those lists in the table:
//   "All Plugins and Samplebanks"
//     "Instruments": "VST3i", "LV2i", "SFZ"
//     "Effects": "VST3", "LV2"
//     "Impulse Responses": "Cabinets", "Reverbs"
//     "Midi Machines"
// with one table model per category and the set of entries whose "Show" box was cleared, which
// lives as long as the categories (the browser's page).
//
// Message thread only.

#include "ui/main/PluginListModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

class ItemLabel;
class PluginCategoryItem;
class UiStyle;

class PluginCategories
{
public:
    /** The lists the entries are sorted into. */
    enum class EntryList
    {
        vst3Instruments,
        lv2Instruments,
        vst3Effects,
        lv2Effects,
        sfzBanks,
        midiMachines,
        cabinets,
        reverbs
    };
    static constexpr int numEntryLists = 8;

    /** The style and the table must outlive the categories. */
    PluginCategories (UiStyle& style, juce::TableListBox& table);
    ~PluginCategories();

    /** Gives the tree the categories (root hidden, every category with sub-categories open);
        detach() takes them back before the tree or the categories go. */
    void attach (juce::TreeView& tree);
    void detach (juce::TreeView& tree);

    /** Sorts the entries into the lists and lets the table show "All Plugins and Samplebanks",
        whose face in the tree is then drawn as the selected one. */
    void fill (juce::Array<juce::PluginDescription> entries);

    /** Forgets every entry, until the next fill(). */
    void clear();

    const std::vector<PluginCategoryItem*>& getItems() const noexcept { return items; }
    PluginListModel* findModel (const juce::String& categoryName) const;
    const PluginListModel::Entries& getEntries (EntryList list) const noexcept { return lists[(size_t) list]; }
    ItemLabel* getSelectedLabel() const noexcept { return selectedLabel; }

private:
    UiStyle& style;
    juce::TableListBox& table;
    PluginListModel::Entries allEntries;
    std::array<PluginListModel::Entries, numEntryLists> lists;
    std::set<juce::String> hidden;
    std::vector<std::unique_ptr<PluginListModel>> models;
    ItemLabel* selectedLabel = nullptr;
    std::unique_ptr<PluginCategoryItem> rootItem;
    std::vector<PluginCategoryItem*> items; // owned by the root's sub-items
};
