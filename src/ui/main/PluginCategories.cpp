#include "ui/main/PluginCategories.h"

#include "ui/main/ItemLabel.h"
#include "ui/main/PluginCategoryItem.h"

#include <algorithm>
#include <optional>

namespace
{
using List = PluginCategories::EntryList;

const juce::String vst3FormatName { "VST3" };
const juce::String lv2FormatName { "LV2" };

/** One category of the tree, in tree order: its parent's row (-1 for the top) and its lists. */
struct Category
{
    const char* name;
    int parent;
    std::vector<List> lists;
};

const std::vector<Category>& categoryTable()
{
    static const std::vector<Category> table {
        { "All Plugins and Samplebanks",
          -1,
          { List::vst3Instruments, List::lv2Instruments, List::vst3Effects, List::lv2Effects, List::sfzBanks,
            List::midiMachines, List::cabinets, List::reverbs } },
        { "Instruments", 0, { List::vst3Instruments, List::lv2Instruments, List::sfzBanks } },
        { "VST3i", 1, { List::vst3Instruments } },
        { "LV2i", 1, { List::lv2Instruments } },
        { "SFZ", 1, { List::sfzBanks } },
        { "Effects", 0, { List::vst3Effects, List::lv2Effects } },
        { "VST3", 5, { List::vst3Effects } },
        { "LV2", 5, { List::lv2Effects } },
        { "Impulse Responses", 0, { List::cabinets, List::reverbs } },
        { "Cabinets", 8, { List::cabinets } },
        { "Reverbs", 8, { List::reverbs } },
        { "Midi Machines", 0, { List::midiMachines } },
    };
    return table;
}

bool hasChildren (int row)
{
    for (const auto& category : categoryTable())
        if (category.parent == row)
            return true;

    return false;
}

/** The list an entry goes to by its format name (exact), or none. */
std::optional<List> listOf (const juce::PluginDescription& entry)
{
    const auto& format = entry.pluginFormatName;

    if (format == vst3FormatName)
        return entry.isInstrument ? List::vst3Instruments : List::vst3Effects;
    if (format == lv2FormatName)
        return entry.isInstrument ? List::lv2Instruments : List::lv2Effects;
    if (format == "SFZ")
        return List::sfzBanks;
    if (format == "MidiMachine")
        return List::midiMachines;
    if (format == "Cabinet")
        return List::cabinets;
    if (format == "Reverb")
        return List::reverbs;

    return std::nullopt;
}
} // namespace

PluginCategories::PluginCategories (UiStyle& styleToUse, juce::TableListBox& tableToUse)
    : style (styleToUse),
      table (tableToUse)
{
    const auto& rows = categoryTable();

    for (const auto& row : rows)
    {
        std::vector<const PluginListModel::Entries*> shown;

        for (auto list : row.lists)
            shown.push_back (&lists[(size_t) list]);

        models.push_back (std::make_unique<PluginListModel> (style, std::move (shown), hidden));
    }

    rootItem = std::make_unique<PluginCategoryItem> (style, "Root", true, table, nullptr, selectedLabel);

    for (size_t row = 0; row < rows.size(); ++row)
    {
        auto* item = new PluginCategoryItem (style, rows[row].name, hasChildren ((int) row), table, models[row].get(),
                                             selectedLabel);
        auto* parent = rows[row].parent < 0 ? rootItem.get() : items[(size_t) rows[row].parent];
        parent->addSubItem (item);
        items.push_back (item);
    }
}

PluginCategories::~PluginCategories()
{
    if (table.getModel() != nullptr)
        table.setModel (nullptr);
}

void PluginCategories::attach (juce::TreeView& tree)
{
    tree.setRootItemVisible (false);
    tree.setRootItem (rootItem.get());

    for (auto* item : items)
        item->setOpen (item->mightContainSubItems());
}

void PluginCategories::detach (juce::TreeView& tree)
{
    if (tree.getRootItem() == rootItem.get())
        tree.setRootItem (nullptr);
}

PluginListModel* PluginCategories::findModel (const juce::String& categoryName) const
{
    for (auto* item : items)
        if (item->getName() == categoryName)
            return item->getModel();

    return nullptr;
}

void PluginCategories::clear()
{
    allEntries.clearQuick();
}

void PluginCategories::fill (juce::Array<juce::PluginDescription> entries)
{
    allEntries = std::move (entries);

    std::stable_sort (allEntries.begin(), allEntries.end(),
                      [] (const juce::PluginDescription& a, const juce::PluginDescription& b) {
                          return a.name.compareNatural (b.name) < 0;
                      });

    for (auto& list : lists)
        list.clearQuick();

    for (const auto& entry : allEntries)
        if (const auto list = listOf (entry))
            lists[(size_t) *list].add (entry);

    table.updateContent();

    if (table.getModel() != models.front().get())
        table.setModel (models.front().get());

    table.repaint();

    // The tree shows which category the table shows.
    if (auto* allFace = items.front()->getFace())
    {
        allFace->markSelected();
    }
    else if (selectedLabel != nullptr)
    {
        selectedLabel->showSelected (false);
        selectedLabel = nullptr;
    }
}
