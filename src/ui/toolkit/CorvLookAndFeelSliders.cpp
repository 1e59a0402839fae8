// The look and feel's sliders: linear sliders with a rounded track and the value written in a
// round thumb, rotary knobs with a ring of ticks, a shaded knob and a pointer dot.

#include "ui/toolkit/CorvLookAndFeel.h"

#include <cmath>

namespace
{
const juce::Colour grooveColour { 0xff505050 };
const juce::Colour disabledUpperThumbColour { 0xff505050 };
const juce::Colour disabledLowerThumbColour { 0xff404040 };
constexpr float verticalTrackCornerSize = 4.0f;
constexpr float horizontalValueFontHeight = 0.65f; // of the slider's height
constexpr float verticalValueFontHeight = 0.75f;   // of the slider's width
constexpr int otherStyleThumbRadius = 7;
constexpr int otherStyleThumbMargin = 2;

// Rotary knob, in parts of its diameter D or radius r.
constexpr float tickInnerRadius = 0.8f; // of r
constexpr float tickThicknessDivisor = 26.0f;
const juce::Colour ringColour { 0xff272727 };
constexpr float ringLeft = 0.175f;
constexpr float ringTop = 0.22f;
constexpr float ringWidth = 0.65f;
constexpr float ringHeight = 0.625f;
constexpr float ringThicknessDivisor = 24.0f;
const juce::Colour knobCentreColour { 0xff454545 };
const juce::Colour knobMiddleColour { 0xff404040 };
const juce::Colour knobEdgeColour { 0xff303030 };
constexpr double knobMiddleStop = 0.4;
constexpr float knobInset = 0.2f;
constexpr float knobDiameter = 0.6f;
constexpr float pointerDistance = 0.22f;
constexpr float pointerDiameterDivisor = 6.0f; // of r

constexpr float quarterTurn = juce::MathConstants<float>::halfPi;

/** A point at a distance from the centre, along an angle measured clockwise from 12 o'clock. */
juce::Point<float> onRing (juce::Point<float> centre, float distance, float angle)
{
    return centre + juce::Point<float> (std::cos (angle - quarterTurn), std::sin (angle - quarterTurn)) * distance;
}
} // namespace

juce::String CorvLookAndFeel::sliderValueText (double value)
{
    return juce::String ((int) value);
}

int CorvLookAndFeel::rotaryTickIntervals (const juce::Slider& slider)
{
    const auto interval = slider.getInterval();
    const auto intervals = interval > 0.0 ? std::floor ((slider.getMaximum() - slider.getMinimum()) / interval + 0.5)
                                          : (double) maxRotaryTicks;

    return (int) juce::jlimit (0.0, (double) maxRotaryTicks, intervals);
}

void CorvLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle sliderStyle,
                                        juce::Slider& slider)
{
    if (sliderStyle == juce::Slider::LinearHorizontal)
        drawHorizontalSlider (g, x, y, width, height, sliderPos, slider);
    else if (sliderStyle == juce::Slider::LinearVertical)
        drawVerticalSlider (g, x, y, width, height, sliderPos, slider);
    else
        juce::LookAndFeel_V2::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                sliderStyle, slider);
}

void CorvLookAndFeel::drawHorizontalSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            juce::Slider& slider)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle ((float) x, (float) y + h / 3.0f, w, h / 3.0f, std::floor (0.5f + h / 8.0f));

    const auto e = h / 8.0f;

    if ((float) x + w - e > (float) x + e)
    {
        g.setColour (grooveColour);
        g.drawHorizontalLine ((int) std::floor (2.0f * h / 3.0f + 0.5f), (float) x + e, (float) x + w - e);
    }

    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);
    const bool enabled = slider.isEnabled();
    const int left = (int) sliderPos - height / 2;
    const juce::Rectangle<float> thumb ((float) left, (float) y, h, h - 1.0f);

    g.setColour (enabled ? thumbColour : disabledLowerThumbColour);
    g.fillEllipse (thumb);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 0, slider.getWidth(), slider.getHeight() / 2);
        g.setColour (enabled ? thumbColour : disabledUpperThumbColour);
        g.fillEllipse (thumb);
    }

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (labelFontName, horizontalValueFontHeight * h, juce::Font::plain));
    g.drawText (sliderValueText (slider.getValue()), left, y, height, height, juce::Justification::centred, false);
}

void CorvLookAndFeel::drawVerticalSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          juce::Slider& slider)
{
    // The value is written in the thumb, so the slider never shows a text box of its own.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    const auto w = (float) width;

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle ((float) x + w / 3.0f, (float) y, w / 3.0f, (float) height, verticalTrackCornerSize);

    const int top = (int) sliderPos - width / 2;
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse ((float) x, (float) top, w, w);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (labelFontName, verticalValueFontHeight * w, juce::Font::plain));
    g.drawText (sliderValueText (slider.getValue()), x, top, width, width, juce::Justification::centred, false);
}

void CorvLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider& slider)
{
    const int r = juce::jmin (width / 2, height / 2);
    const juce::Point<float> centre ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    const auto radius = (float) r;
    const auto diameter = 2.0f * radius;
    const auto left = centre.x - radius;
    const auto top = centre.y - radius;

    // Ticks: filled up to the value, outlined beyond it.
    const int n = rotaryTickIntervals (slider);
    const auto tickThickness = (float) juce::jmin (width, height) / tickThicknessDivisor;
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    bool beyondValue = false;

    for (int i = 0; i <= n; ++i)
    {
        const auto proportion = n > 0 ? (double) i / n : 0.0;

        if (! beyondValue && proportion > (double) sliderPosProportional)
        {
            beyondValue = true;
            g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
        }

        const auto angle = rotaryStartAngle + (n > 0 ? (float) i * rotaryTickSweep / (float) n : 0.0f);
        g.drawLine ({ onRing (centre, tickInnerRadius * radius, angle), onRing (centre, radius, angle) },
                    tickThickness);
    }

    g.setColour (ringColour);
    g.drawEllipse (left + ringLeft * diameter, top + ringTop * diameter, ringWidth * diameter, ringHeight * diameter,
                   diameter / ringThicknessDivisor);

    // The gradient's two points are measured from the component's top, not the knob's.
    juce::ColourGradient knobGradient (knobCentreColour, left + 0.5f * diameter, diameter / 3.0f, knobEdgeColour,
                                       left + 0.75f * diameter, 0.7f * diameter, true);
    knobGradient.addColour (knobMiddleStop, knobMiddleColour);
    g.setGradientFill (knobGradient);
    g.fillEllipse (left + knobInset * diameter, top + knobInset * diameter, knobDiameter * diameter,
                   knobDiameter * diameter);

    const auto pointerAngle =
        rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle) - quarterTurn;
    const auto pointerSize = radius / pointerDiameterDivisor;
    const auto pointer =
        centre + juce::Point<float> (std::cos (pointerAngle), std::sin (pointerAngle)) * (pointerDistance * diameter);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (pointerSize, pointerSize).withCentre (pointer));
}

int CorvLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    switch (slider.getSliderStyle())
    {
        case juce::Slider::LinearHorizontal:
            return (int) std::nearbyint (slider.getHeight() / 2.0);
        case juce::Slider::LinearVertical:
            return (int) std::nearbyint (slider.getWidth() / 2.0);
        default:
            return juce::jmin (otherStyleThumbRadius, slider.getHeight() / 2, slider.getWidth() / 2)
                   + otherStyleThumbMargin;
    }
}
