#pragma once

// The CPU display of the control panel's top-right area: a two-bar meter of how much of one
// processor core the audio processing uses (the average load of about the last second over its
// peak) and a warning icon over the meter's left end while the peak is close to the limit. The
// values come from the host (UiContext::Host) when the panel's staggered update reaches the display
// through its TopRightComponent.
//
// Message thread only; the host's loads are written by the render thread and only read here.

#include "ui/bridge/UiContext.h"
#include "ui/editors/CorvMeterComponent.h"

class CPUComponent : public CorvComponent
{
public:
    /** Above this peak load the warning shows and the bars turn the alarm colour. */
    static constexpr float loadLimit = 0.95f;

    /** The palette entries of the bars and of a bar above the limit. */
    static constexpr int barColourIndex = 6;
    static constexpr int alarmColourIndex = 8;

    /** The peak bar is the average bar's colour darkened by this divisor. */
    static constexpr float peakDarkening = 1.4f;

    /** The host must outlive the display. */
    CPUComponent (UiStyle& style, UiContext::Host& host);
    ~CPUComponent() override;

    void resized() override;

    /** Samples the loads into the meter. */
    void update() override;

    //==============================================================================
    /** The meter: channel 0 the average load, channel 1 the peak. */
    class CPUMeter : public CorvMeterComponent
    {
    public:
        /** The host and the warning must outlive the meter. */
        CPUMeter (UiStyle& style, UiContext::Host& host, juce::Component& warning);

        juce::Colour getColour (int channel, float level) override;

    protected:
        float getValue (int channel) override;
        void valuesChanged() override;

    private:
        UiContext::Host& host;
        juce::Component& cpuWarning;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPUMeter)
    };

    CPUMeter& getMeter() const noexcept { return *meter; }
    juce::ImageComponent& getWarning() const noexcept { return *cpuWarning; }

private:
    std::unique_ptr<juce::ImageComponent> cpuWarning;
    std::unique_ptr<CPUMeter> meter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPUComponent)
};
