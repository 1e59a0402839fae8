#pragma once

// One cabinet in the cabinet editor: the picture the cabinet module draws of its response,
// stretched over the view below a thin top margin, the view's title ("Current" or "Reference")
// in light grey across its top, and a dark frame around it. It takes no clicks and has no
// children; the editor sets its picture.
//
// Message thread only.

#include "ui/toolkit/CorvComponent.h"

class CabinetComponent : public CorvComponent
{
public:
    static constexpr juce::uint32 titleColour = 0xffd3d3d3;
    static constexpr juce::uint32 frameColour = 0xff242424;

    CabinetComponent (UiStyle& style, const juce::String& title);

    /** Shows the picture (an invalid image shows none). */
    void setPicture (const juce::Image& picture);
    const juce::Image& getPicture() const noexcept { return picture; }

    const juce::String& getTitle() const noexcept { return title; }

    /** With u the unit size, w x h the view: the picture over (0, u/12, w, h - u/12), the title
        centred in (t, 0, w - 2t, int (0.8u + 2)) with t = int (0.45u), a frame u/12 thick. */
    void paint (juce::Graphics& g) override;

    /** Prepares the title's font for the unit size. */
    void resized() override;

private:
    juce::Image picture;
    const juce::String title;
    juce::Font titleFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetComponent)
};
