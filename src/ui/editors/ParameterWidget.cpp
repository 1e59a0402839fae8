#include "ui/editors/ParameterWidget.h"

#include <cassert>

ParameterWidget::ParameterWidget (UiStyle& style, VSTHostProcessor::Ptr processorToUse, int indexToUse)
    : CorvComponent (style),
      processor (std::move (processorToUse)),
      index (indexToUse)
{
    assert (processor != nullptr);
}

ParameterWidget::~ParameterWidget() = default;

void ParameterWidget::refreshValue()
{
}

juce::String ParameterWidget::displayName (const juce::String& parameterName)
{
    return parameterName.replaceCharacter ('_', ' ');
}
