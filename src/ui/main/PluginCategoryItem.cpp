#include "ui/main/PluginCategoryItem.h"

#include "ui/main/ItemLabel.h"
#include "ui/toolkit/UiStyle.h"

PluginCategoryItem::PluginCategoryItem (UiStyle& styleToUse, const juce::String& nameToShow, bool subItems,
                                        juce::TableListBox& tableToUse, PluginListModel* modelToShow,
                                        ItemLabel*& selected)
    : style (styleToUse),
      name (nameToShow),
      hasSubItems (subItems),
      table (tableToUse),
      model (modelToShow),
      selectedLabel (selected)
{
}

bool PluginCategoryItem::mightContainSubItems()
{
    return hasSubItems;
}

int PluginCategoryItem::getItemHeight() const
{
    return style.unitSize;
}

std::unique_ptr<juce::Component> PluginCategoryItem::createItemComponent()
{
    if (model == nullptr)
        return nullptr;

    auto label = std::make_unique<ItemLabel> (style, name, table, *model, selectedLabel);
    face = label.get();
    return label;
}
