/*
 * Makes a vertical slider from a level meter with a thumb drawn over it. The meter doubles as the
 * track: it hands the y of each press and drag to setFromTrack() in its owner, which sets the
 * parameter and moves the thumb. The bar reads a parameter of its own through a separate index, so
 * bar and thumb can stand at different heights.
 */
#include "ui/editors/ScriptedSliderComponent.h"

#include "ui/editors/ScriptedMeterComponent.h"
#include "ui/toolkit/UiStyle.h"

namespace
{
constexpr int sliderMarginsPerUnit = 6;
constexpr float thumbUnitsPerWidth = 80.0f; // l = thumb height / 80
constexpr juce::uint32 thumbOuterColour = 0xff555555;
constexpr juce::uint32 thumbInnerColour = 0xff252525;
constexpr juce::uint32 thumbBodyTop = 0xff555555;
constexpr juce::uint32 thumbBodyMiddle = 0xff404040;
constexpr juce::uint32 thumbBodyBottom = 0xff303030;
const juce::String sliderMeterTooltip { "Output" };
} // namespace

//==============================================================================
ScriptedSliderComponent::ScriptedSliderThumb::ScriptedSliderThumb (UiStyle& styleToUse)
    : CorvComponent (styleToUse)
{
    // Without this a press on the thumb would end there and never reach the meter beneath, which
    // does the dragging.
    setInterceptsMouseClicks (false, false);
}

void ScriptedSliderComponent::ScriptedSliderThumb::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    // Worked out from the width with the same truncation as in placeThumb(), so the drawing
    // matches the bounds set there.
    const int c = (int) (thumbHeightShare * (double) getWidth());
    // Insets, corners and strokes are multiples of l, so the look scales with the thumb. A thumb
    // 160 high gives l = 2, an outer frame 8 pixels in from each side and a stroke of 4.
    const float l = (float) c / thumbUnitsPerWidth;
    const auto cf = (float) c;

    g.setColour (juce::Colour (thumbOuterColour));
    g.drawRoundedRectangle (4 * l, l, w - 8 * l, cf - 10 * l, 4 * l, 2 * l);
    g.setColour (juce::Colour (thumbInnerColour));
    g.drawRoundedRectangle (6 * l, 17 * l, w - 12 * l, cf - 21 * l, 4 * l, 6 * l);

    // The smaller side rounded down to an even number: 41 by 80 gives 40, and the gradient then
    // runs from about y 4.4 to y 36.
    const auto d = (float) (2 * juce::jmin (getWidth() / 2, c / 2));
    juce::ColourGradient body (juce::Colour (thumbBodyTop), d / 2, d / 9, juce::Colour (thumbBodyBottom), d / 2,
                               0.9f * d, false);
    body.addColour (0.4, juce::Colour (thumbBodyMiddle));
    g.setGradientFill (body);
    g.fillRoundedRectangle (6 * l, l, w - 12 * l, cf - 11 * l, 4 * l);
}

//==============================================================================
ScriptedSliderComponent::ScriptedSliderMeter::ScriptedSliderMeter (UiStyle& styleToUse,
                                                                   VSTHostProcessor::Ptr processorToUse,
                                                                   int meterIndexToUse,
                                                                   ScriptedSliderComponent& ownerToUse)
    : CorvMeterComponent (styleToUse),
      processor (std::move (processorToUse)),
      meterIndex (meterIndexToUse),
      owner (ownerToUse)
{
    setTooltip (sliderMeterTooltip);
}

float ScriptedSliderComponent::ScriptedSliderMeter::getValue (int channel)
{
    // An index the module does not have, such as a negative one, reads as level 0 and is not
    // passed to the module.
    if (channel != 0 || processor == nullptr || meterIndex < 0 || meterIndex >= processor->getNumParameters())
        return 0.0f;

    return (float) processor->getParameter (meterIndex);
}

juce::Colour ScriptedSliderComponent::ScriptedSliderMeter::getColour (int channel, float level)
{
    return ScriptedMeterComponent::barColour (getStyle(), channel, level);
}

void ScriptedSliderComponent::ScriptedSliderMeter::mouseDown (const juce::MouseEvent& e)
{
    owner.setFromTrack (e.getPosition().y);
}

void ScriptedSliderComponent::ScriptedSliderMeter::mouseDrag (const juce::MouseEvent& e)
{
    owner.setFromTrack (e.getPosition().y);
}

//==============================================================================
ScriptedSliderComponent::ScriptedSliderComponent (UiStyle& styleToUse, VSTHostProcessor::Ptr processorToUse,
                                                  int parameterIndexToUse, int meterIndex)
    : CorvComponent (styleToUse),
      processor (std::move (processorToUse)),
      parameterIndex (parameterIndexToUse),
      meter (styleToUse, processor, meterIndex, *this),
      thumb (styleToUse)
{
    // The order matters: JUCE puts a later child in front, so the thumb is drawn over the meter.
    addAndMakeVisible (meter);
    addAndMakeVisible (thumb);
}

ScriptedSliderComponent::~ScriptedSliderComponent() = default;

// Maps 1 to the top and 0 to the height less the thumb's own, so the whole thumb stays inside for
// values from 0 to 1. With a height of 200 and a thumb of 40, 0.75 gives 160 * 0.25 = 40. The
// value is not limited here.
int ScriptedSliderComponent::thumbTop (double value) const
{
    return (int) (((double) getHeight() - thumbHeightShare * (double) getWidth()) * (1.0 - value));
}

void ScriptedSliderComponent::placeThumb (double value)
{
    thumb.setBounds (0, thumbTop (value), getWidth(), (int) (thumbHeightShare * (double) getWidth()));
}

void ScriptedSliderComponent::resized()
{
    const int a = getStyle().unitSize / sliderMarginsPerUnit;
    meter.setBounds (a, a, getWidth() - 2 * a, getHeight() - 2 * a);
    // The thumb's size and travel both depend on the new bounds, so it is placed again from the
    // parameter's present value.
    placeThumb (processor != nullptr ? processor->getParameter (parameterIndex) : 0.0);
}

void ScriptedSliderComponent::update()
{
    meter.update();
}

void ScriptedSliderComponent::setFromTrack (int y)
{
    const int trackHeight = meter.getHeight();

    // A meter not yet laid out, or squeezed to nothing by its margins, has no height to divide by.
    if (trackHeight <= 0)
        return;

    // y grows downwards, hence the inversion: 50 on a track of 200 gives 0.75. A drag goes on
    // after the pointer leaves the meter, so y can be negative or beyond the height, and the limit
    // then holds the value at 1 or 0.
    const double value = juce::jlimit (0.0, 1.0, 1.0 - (double) y / (double) trackHeight);

    if (processor != nullptr)
        processor->setParameter (parameterIndex, value);

    // Only the position changes, as the size depends on the width alone. The thumb follows the
    // pointer's value and moves even without a module.
    thumb.setTopLeftPosition (0, thumbTop (value));
}
