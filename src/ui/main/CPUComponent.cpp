/*
 * Shows the host's average and peak processor load as two bars and raises a warning icon when the
 * peak passes the limit. The owner's update() drives the meter, which reads both loads through
 * getValue(), picks each bar's colour in getColour() and switches the icon in valuesChanged(). The
 * icon belongs to the outer component and the meter only borrows it, so it is created first and,
 * being the earlier member, destroyed last.
 */
#include "ui/main/CPUComponent.h"

#include "ui/toolkit/UiStyle.h"

namespace
{
const juce::String cpuWarningTip { "Your peak CPU load is too high or your CPU is in power saving mode. This cause "
                                   "bad tracking and/or audio crackling. Increase the buffer size." };
const juce::String cpuMeterTip { "The fraction of utilization of one CPU core, including all synths and effects "
                                 "loaded. The two colors represent average load and peak load." };
constexpr int averageChannel = 0;
constexpr int peakChannel = 1;
constexpr float warningInsetFactor = 1.5f;
} // namespace

CPUComponent::CPUComponent (UiStyle& styleToUse, UiContext::Host& host)
    : CorvComponent (styleToUse)
{
    cpuWarning = addImage (styleToUse.loadImage ("Warning"), cpuWarningTip);
    cpuWarning->setVisible (false);

    meter = std::make_unique<CPUMeter> (styleToUse, host, *cpuWarning);
    addAndMakeVisible (*meter);
    // The meter was added after the icon and would cover it where the two overlap; false leaves
    // the keyboard focus where it is.
    cpuWarning->toFront (false);
}

CPUComponent::~CPUComponent() = default;

void CPUComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int s = getStyle().unitSize / 6;

    // The meter takes the middle half of the height, while the icon is a square of the full
    // height. At unit size 26, s is 4 and the icon starts at x 6.
    meter->setBounds (0, h / 4, w, h / 2);
    cpuWarning->setBounds ((int) ((float) s * warningInsetFactor), 0, h, h);
}

void CPUComponent::update()
{
    meter->update();
}

//==============================================================================
CPUComponent::CPUMeter::CPUMeter (UiStyle& styleToUse, UiContext::Host& hostToUse, juce::Component& warning)
    : CorvMeterComponent (styleToUse),
      host (hostToUse),
      cpuWarning (warning)
{
    setTooltip (cpuMeterTip);
}

float CPUComponent::CPUMeter::getValue (int channel)
{
    return host.getCpuLoad (channel != averageChannel);
}

juce::Colour CPUComponent::CPUMeter::getColour (int channel, float level)
{
    const auto& palette = getStyle().palette;

    // Judged for each bar by its own level, so a peak of 0.97 over an average of 0.5 turns just
    // the peak bar; exactly 0.95 still counts as normal.
    if (level > loadLimit)
        return palette[(size_t) alarmColourIndex];

    const auto bar = palette[(size_t) barColourIndex];

    if (channel == averageChannel)
        return bar;

    // Each colour part is divided and truncated, so 210 becomes 150; the alpha is passed on
    // unchanged.
    const auto darken = [] (juce::uint8 part) { return (juce::uint8) ((float) part / peakDarkening); };
    return juce::Colour (darken (bar.getRed()), darken (bar.getGreen()), darken (bar.getBlue()), bar.getAlpha());
}

void CPUComponent::CPUMeter::valuesChanged()
{
    cpuWarning.setVisible (getLevel (peakChannel) > loadLimit);
}
