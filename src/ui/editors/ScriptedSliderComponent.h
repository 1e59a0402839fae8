#pragma once

// One vertical slider of a module-drawn editor: a meter track (ScriptedSliderMeter) showing one
// parameter of the module and, over it, a thumb (ScriptedSliderThumb) at the value of another.
// Pressing or dragging on the track sets the slider's parameter to the height of the pointer
// (1 at the top, 0 at the bottom) and moves the thumb there; otherwise the thumb follows its
// parameter only when the slider is laid out again. The track refreshes on update().
//
// Layout, W x H the slider, a = u / 6: the track (a, a, W - 2a, H - 2a), the thumb
// (0, (H - 0.7 W) (1 - value), W, 0.7 W).
//
// Keeps counted references to its module (so does its track). Message thread only.

#include "model/VSTHostProcessor.h"
#include "ui/editors/CorvMeterComponent.h"

#include <memory>

class ScriptedSliderComponent : public CorvComponent
{
public:
    /** The thumb is this share of the slider's width high. */
    static constexpr double thumbHeightShare = 0.7;

    /** The thumb: a rounded grey knob drawn by paint(); it lets clicks through to the track. */
    class ScriptedSliderThumb : public CorvComponent
    {
    public:
        explicit ScriptedSliderThumb (UiStyle& style);
        void paint (juce::Graphics& g) override;
    };

    /** The track: a meter of the shown parameter (channel 0; channel 1 stays 0) that sets the
        slider's parameter under the mouse. */
    class ScriptedSliderMeter : public CorvMeterComponent
    {
    public:
        ScriptedSliderMeter (UiStyle& style, VSTHostProcessor::Ptr processor, int meterIndex,
                             ScriptedSliderComponent& owner);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;

    protected:
        float getValue (int channel) override;
        juce::Colour getColour (int channel, float level) override;

    private:
        const VSTHostProcessor::Ptr processor;
        const int meterIndex;
        ScriptedSliderComponent& owner;
    };

    /** The style must outlive the slider; the module may be null. */
    ScriptedSliderComponent (UiStyle& style, VSTHostProcessor::Ptr processor, int parameterIndex, int meterIndex);
    ~ScriptedSliderComponent() override;

    void resized() override;
    void update() override;

    /** Sets the parameter to 1 - y / track height (y in the track, clamped to 0..1) and moves the
        thumb there. */
    void setFromTrack (int y);

    ScriptedSliderMeter& getMeter() noexcept { return meter; }
    ScriptedSliderThumb& getThumb() noexcept { return thumb; }

private:
    int thumbTop (double value) const;
    void placeThumb (double value);

    const VSTHostProcessor::Ptr processor;
    const int parameterIndex;
    ScriptedSliderMeter meter;
    ScriptedSliderThumb thumb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedSliderComponent)
};
