#pragma once

// One category of the plug-in browser's tree ("All Plugins and Samplebanks", "Instruments",
// "VST3i", ...): a unit high, its face an ItemLabel that shows the category's model in the table.
// The hidden root item has no model and no face.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class ItemLabel;
class PluginListModel;
class UiStyle;

class PluginCategoryItem : public juce::TreeViewItem
{
public:
    /** The table, the model (null for the root) and the browser's selected label must outlive
        the item. */
    PluginCategoryItem (UiStyle& style, const juce::String& name, bool hasSubItems, juce::TableListBox& table,
                        PluginListModel* model, ItemLabel*& selectedLabel);

    const juce::String& getName() const noexcept { return name; }
    PluginListModel* getModel() const noexcept { return model; }

    /** The face the tree shows now, or null (none made yet, or the tree deleted it). */
    ItemLabel* getFace() const noexcept { return face.getComponent(); }

    bool mightContainSubItems() override;
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;

private:
    UiStyle& style;
    juce::String name;
    bool hasSubItems;
    juce::TableListBox& table;
    PluginListModel* model;
    ItemLabel*& selectedLabel;
    juce::Component::SafePointer<ItemLabel> face;
};
