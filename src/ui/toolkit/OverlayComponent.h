#pragma once

// A shade: a plain area filled with one colour (the help viewer's translucent black) that takes the
// mouse clicks landing on it and does nothing with them, so that nothing beneath it reacts.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class OverlayComponent : public juce::Component
{
public:
    /** The colour the help viewer darkens the window with: black at alpha 0xb3. */
    static constexpr juce::uint32 shadeColour = 0xb3000000;

    explicit OverlayComponent (juce::Colour colourToUse = juce::Colour (shadeColour));
    ~OverlayComponent() override;

    void paint (juce::Graphics& g) override;

    juce::Colour getColour() const noexcept { return colour; }

private:
    const juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayComponent)
};
