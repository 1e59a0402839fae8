#pragma once

// The program's hyperlink: a juce::HyperlinkButton whose click opens its address (when it has
// one) through the desktop launcher, which accepts only http and https, and then tells its
// listeners like any button. Made by CorvComponent::addHyperlink. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class CorvHyperlink : public juce::HyperlinkButton
{
public:
    CorvHyperlink() = default;

protected:
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvHyperlink)
};
