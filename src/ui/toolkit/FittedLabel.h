#pragma once

// A label of the window that keeps its text whole where its box leaves room: the text in the label
// font (CorvLookAndFeel::labelFontFor), fitted by TextFit as the look and feel fits every label (at
// most CorvLookAndFeel::labelMaxLines lines), whenever its text, size or font changes. A text cut
// all the same shows whole as the label's tooltip, and the label then takes the pointer, so that
// the hint box finds it; otherwise the label shows the tooltip it was given and lets the pointer
// through as it was told.
//
// Message thread only.

#include "ui/toolkit/TextFit.h"

class FittedLabel : public juce::Label
{
public:
    explicit FittedLabel (const juce::String& text);

    /** The whole text while it is cut, else the tooltip the label was given. */
    juce::String getTooltip() override;

    /** A cut label takes the pointer (for its tooltip); otherwise as the label was told. */
    bool hitTest (int x, int y) override;

    bool isCut() const noexcept { return fit.isCut(); }
    const TextFit& getFit() const noexcept { return fit; }

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    void textWasChanged() override;

private:
    void prepare();

    TextFit fit;
    juce::String preparedFace; // the font's face the fit was made for

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FittedLabel)
};
