#include "ui/toolkit/CustomHelpComponent.h"

CustomHelpComponent::CustomHelpComponent (UiStyle& style, const juce::String& drawableName, int margin,
                                          const juce::String& title, const juce::String& text, int width)
    : HelpPanel (style, juce::Colour (groundColour), margin)
{
    if (drawableName.isNotEmpty())
        image = style.loadDrawable (drawableName);

    if (image != nullptr)
        addAndMakeVisible (*image);

    const float textHeight = (float) layOut (title, text, width, true);
    const int imageWidth = image != nullptr ? image->getWidth() : 0;
    const int imageHeight = image != nullptr ? image->getHeight() : 0;

    setSize (juce::jmax (getLaidOutWidth(), width), (int) (3.0f * (float) margin + textHeight + (float) imageHeight));

    if (image != nullptr)
        image->setTopLeftPosition ((getWidth() - imageWidth) / 2, (int) (2.0f * (float) margin + textHeight));
}

CustomHelpComponent::~CustomHelpComponent() = default;
