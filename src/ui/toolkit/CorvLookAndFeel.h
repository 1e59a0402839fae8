#pragma once

// The look and feel of the plug-in's editor: resolves the program's font names to the typefaces
// of the style's resource archive, holds the drawables the editor hands it, sets the standard
// colours of the JUCE widgets and redraws the widgets the program uses: text buttons as raised
// bars, tick boxes as glass spheres, flat alert boxes, translucent popup menus, arrowless combo
// boxes, labels sized from their height, sliders with the value in a round thumb, rotary knobs
// with a ring of ticks, and table headers. The editor owns it and installs it as JUCE's default.
// The slider drawing lives in CorvLookAndFeelSliders.cpp. Message thread only.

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

    //==============================================================================
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton,
                         bool isButtonDown) override;
    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    /** A label's text fitted into it (TextFit, labelMaxLines at most) in the label font. */
    static constexpr int labelMaxLines = 2;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    /** The font a label's text is drawn in: the face the label's font names, at labelFontHeight
        of the label's height (bebas bebasFactor larger). */
    static juce::Font labelFontFor (const juce::Label& label);

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle sliderStyle, juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    int getSliderThumbRadius (juce::Slider& slider) override;

    void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header) override;

    //==============================================================================
    /** The text a linear slider shows in its thumb: the value truncated towards zero. */
    static juce::String sliderValueText (double value);

    /** How many intervals the tick ring of a rotary slider marks (at most maxRotaryTicks); a tick
        stands at each end of them. */
    static int rotaryTickIntervals (const juce::Slider& slider);
    /** The system face that draws the characters the program's own faces lack. */
    static constexpr const char* fallbackFaceName = "DejaVu Sans";

    static constexpr int maxRotaryTicks = 20;

    /** Radians between the first and the last tick of the ring, whatever their number. */
    static constexpr float rotaryTickSweep = 5.0f;

    //==============================================================================
    UiStyle& getStyle() const noexcept { return style; }

    /** The drawables the editor hands over: the slider thumb (normal and disabled) and the right
        arrow (normal and pressed). The look and feel owns them; null until handed over. */
    void setSliderThumbs (std::unique_ptr<juce::Drawable> normal, std::unique_ptr<juce::Drawable> disabled);
    void setRightArrows (std::unique_ptr<juce::Drawable> normal, std::unique_ptr<juce::Drawable> down);

    const juce::Drawable* getSliderThumb (bool enabled) const noexcept
    {
        return enabled ? sliderThumbNormal.get() : sliderThumbDisabled.get();
    }

    const juce::Drawable* getRightArrow (bool down) const noexcept
    {
        return down ? rightArrowDown.get() : rightArrowNormal.get();
    }

private:
    juce::Typeface::Ptr loadTypeface (juce::Typeface::Ptr& cache, const char* entryName);

    void drawHorizontalSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               juce::Slider& slider);
    void drawVerticalSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                             juce::Slider& slider);

    UiStyle& style;
    std::unique_ptr<juce::Drawable> sliderThumbNormal, sliderThumbDisabled;
    std::unique_ptr<juce::Drawable> rightArrowNormal, rightArrowDown;
    juce::Typeface::Ptr bebasTypeface, optimaTypeface, prostoTypeface, logoTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvLookAndFeel)
};
