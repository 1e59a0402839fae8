#pragma once

// The one level meter of the user interface: a sunken rounded panel holding up to two bars that
// show two values between 0 and 1, growing from the left when the meter is wider than high and
// from the bottom otherwise; channel 0 is drawn over channel 1, so channel 1 shows only where it
// is longer. Subclasses say where the values come from (getValue()) and what colour a bar has
// (getColour()); the base samples them when its owner calls update() and repaints only when a value
// moved by more than repaintThreshold (or needsRepaint() asks). The meter has no ballistics of its
// own: any decay or hold belongs to the value source. Values above 1 draw a full bar.
//
// Message thread only; the value sources may be written by the render thread, the meter only reads
// them.

#include "ui/toolkit/CorvComponent.h"

#include <array>

class CorvMeterComponent : public CorvComponent,
                           public juce::SettableTooltipClient
{
public:
    /** Moves of a value up to this much are not shown. */
    static constexpr float repaintThreshold = 0.05f;

    /** The corner size (and bar inset) is the shorter side over this. */
    static constexpr int cornerDivisor = 6;

    explicit CorvMeterComponent (UiStyle& style);
    ~CorvMeterComponent() override;

    /** Samples both channels; when one moved by more than repaintThreshold, or needsRepaint()
        answers true, keeps the new levels, calls valuesChanged() and repaints the whole meter. */
    void update() override;

    /** The sunken panel (highlighted) and the bars of the levels last kept. */
    void paint (juce::Graphics& g) override;

    /** The levels last kept (0 before the first update that moved them). */
    float getLevel (int channel) const noexcept { return levels[(size_t) channel]; }

    /** The bar of a channel at its kept level, in the meter's coordinates; empty at level 0. */
    juce::Rectangle<int> getBarBounds (int channel) const;

protected:
    /** The current value of channel 0 or 1, 0 to 1 for a full bar. */
    virtual float getValue (int channel) = 0;

    /** The colour of the channel's bar at that level. */
    virtual juce::Colour getColour (int channel, float level) = 0;

    /** Asks for a repaint although no value moved; false in the base. */
    virtual bool needsRepaint();

    /** After new levels were kept, before the repaint; nothing in the base. */
    virtual void valuesChanged();

private:
    std::array<float, 2> levels {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvMeterComponent)
};
