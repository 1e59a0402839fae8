/*
 * Draws a section's header bar: a background stretched to the bounds, a title at the left and an
 * optional button at the right. The header owns the button and listens to it itself, then passes
 * clicks on to the one borrowed listener given to setButton(). All sizes follow from the header's
 * height in resized().
 */
#include "ui/main/CorvHeaderComponent.h"

namespace
{
constexpr float titleShareOfHeight = 0.9f;
constexpr int largestButtonSide = 19;
constexpr int buttonRightInset = 3;
constexpr int buttonDownShift = 2;
constexpr int buttonShrink = 4;
} // namespace

CorvHeaderComponent::CorvHeaderComponent (UiStyle& styleToUse, std::unique_ptr<juce::Drawable> backgroundToDraw,
                                          const juce::String& titleText, juce::Colour titleColour)
    : CorvComponent (styleToUse),
      background (std::move (backgroundToDraw)),
      title (juce::String(), titleText)
{
    title.setColour (juce::Label::textColourId, titleColour);
    // Lets clicks on the title text fall through to the header beneath it.
    title.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (title);
}

CorvHeaderComponent::~CorvHeaderComponent() = default;

void CorvHeaderComponent::setButton (std::unique_ptr<juce::Button> buttonToShow, juce::Button::Listener* listenerToTell)
{
    // Assigning deletes the previous button, and a null argument leaves the header without one.
    button = std::move (buttonToShow);
    listener = listenerToTell;

    if (button != nullptr)
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // A new button has no bounds yet, and the header's own size need not change to trigger a
    // layout.
    resized();
}

void CorvHeaderComponent::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void CorvHeaderComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const auto t = (int) (titleShareOfHeight * (float) h);

    if (title.getJustificationType() != juce::Justification::centredLeft)
        title.setJustificationType (juce::Justification::centredLeft);

    const auto& style = getStyle();
    title.setFont ((style.useBebasForLabels ? style.bebas : style.optima).withHeight ((float) t));
    title.setBounds (0, (h - t) / 2, w - t - rightMargin, t);

    if (button != nullptr)
    {
        // At height 19, t is 17 and so is s: the button is 13 square at x = w - 20, y = 3.
        const int s = juce::jmin (t, largestButtonSide);
        button->setBounds (w - s - buttonRightInset, (h - s) / 2 + buttonDownShift, s - buttonShrink, s - buttonShrink);
    }
}

void CorvHeaderComponent::buttonClicked (juce::Button* clicked)
{
    if (clicked == button.get() && listener != nullptr)
        listener->buttonClicked (clicked);
}
