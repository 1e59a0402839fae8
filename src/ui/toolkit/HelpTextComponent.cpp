/*
 * Fills the panel with a page and fits its size to the words: setText has HelpPanel wrap them
 * first and then sizes the component from the finished layout.
 */
#include "ui/toolkit/HelpTextComponent.h"

HelpTextComponent::HelpTextComponent (UiStyle& style, int margin, int layoutModeToUse)
    : HelpPanel (style, lightTextColour, margin),
      layoutMode (layoutModeToUse)
{
}

HelpTextComponent::~HelpTextComponent() = default;

void HelpTextComponent::setText (const juce::String& title, const juce::String& text, int width)
{
    const int height = layOut (title, text, width, false);
    // The layout height lacks the margins, so 120 with a margin of 15 gives 150. The panel is
    // never narrower than the requested width, even when the lines are short.
    setSize (juce::jmax (getLaidOutWidth(), width), juce::jmax (0, height + 2 * getMargin()));
}
