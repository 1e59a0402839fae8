#pragma once

// The title strip of a page: an optional drawable stretched over the strip, the title on the left
// (nine tenths of the strip high, centred vertically) and an optional small button at the right
// end whose clicks go to the owner's listener. Message thread only.

#include "ui/toolkit/CorvComponent.h"

#include <memory>

class CorvHeaderComponent : public CorvComponent,
                            public juce::Button::Listener
{
public:
    static constexpr int defaultRightMargin = 5;

    /** background may be null (the strip then paints nothing). */
    CorvHeaderComponent (UiStyle& styleToUse, std::unique_ptr<juce::Drawable> background, const juce::String& titleText,
                         juce::Colour titleColour);
    ~CorvHeaderComponent() override;

    /** The button at the right end; its clicks reach the listener. */
    void setButton (std::unique_ptr<juce::Button> buttonToShow, juce::Button::Listener* listenerToTell);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* clicked) override;

    juce::Label& getTitle() noexcept { return title; }
    bool hasBackground() const noexcept { return background != nullptr; }

private:
    std::unique_ptr<juce::Drawable> background;
    juce::Label title;
    std::unique_ptr<juce::Button> button;
    int rightMargin = defaultRightMargin;
    juce::Button::Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvHeaderComponent)
};
