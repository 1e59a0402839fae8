#include "ui/main/ItemLabel.h"

#include "ui/main/PluginListModel.h"
#include "ui/toolkit/UiStyle.h"

ItemLabel::ItemLabel (UiStyle& style, const juce::String& name, juce::TableListBox& tableToUse,
                      PluginListModel& modelToShow, ItemLabel*& selected)
    : juce::Label ({}, name),
      table (tableToUse),
      model (modelToShow),
      selectedLabel (selected)
{
    setFont (style.optima);
    setJustificationType (juce::Justification::centredLeft);
    setSize (8 * style.unitSize, style.unitSize);

    if (table.getModel() == &model)
        markSelected();
    else
        showSelected (false);
}

ItemLabel::~ItemLabel()
{
    if (selectedLabel == this)
        selectedLabel = nullptr;
}

void ItemLabel::mouseEnter (const juce::MouseEvent&)
{
    pressed = false;
}

void ItemLabel::mouseExit (const juce::MouseEvent&)
{
    pressed = false;
}

void ItemLabel::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
}

void ItemLabel::mouseUp (const juce::MouseEvent&)
{
    if (pressed)
        select();

    pressed = false;
}

void ItemLabel::select()
{
    if (table.getModel() != &model)
    {
        table.setModel (&model);
        table.updateContent();
    }

    table.repaint();
    markSelected();
}

void ItemLabel::markSelected()
{
    if (selectedLabel != nullptr && selectedLabel != this)
        selectedLabel->showSelected (false);

    selectedLabel = this;
    showSelected (true);
}

void ItemLabel::showSelected (bool selected)
{
    setColour (juce::Label::textColourId, juce::Colour (selected ? selectedTextColour : textColour));
    setColour (juce::Label::backgroundColourId,
               selected ? juce::Colour (selectedBackground) : juce::Colours::transparentWhite);
}
