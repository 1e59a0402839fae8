#pragma once

// The look and feel of the plug-in's editor: resolves the program's font names to the typefaces
// of the style's resource archive, holds the drawables the editor hands it and sets the standard
// colours of the JUCE widgets. The editor owns it and installs it as JUCE's default.
// Message thread only.

#include "ui/toolkit/UiStyle.h"

#include <memory>

class CorvLookAndFeel : public juce::LookAndFeel_V2
{
public:
    /** The style is not owned and must outlive the look and feel. */
    explicit CorvLookAndFeel (UiStyle& styleToUse);
    ~CorvLookAndFeel() override;

    /** "bebas", "prosto", "logo" and "optima" (any case) and the default sans-serif name give
        the archive's typefaces, read on first use; other names go to JUCE's lookup. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    UiStyle* style;

    std::unique_ptr<juce::Drawable> sliderThumbNormal;
    std::unique_ptr<juce::Drawable> sliderThumbDisabled;
    std::unique_ptr<juce::Drawable> rightArrowNormal;
    std::unique_ptr<juce::Drawable> rightArrowDown;

private:
    juce::Typeface::Ptr loadTypeface (juce::Typeface::Ptr& cache, const char* entryName);

    juce::Typeface::Ptr bebasTypeface, optimaTypeface, prostoTypeface, logoTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvLookAndFeel)
};
