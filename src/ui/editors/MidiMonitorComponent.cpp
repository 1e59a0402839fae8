#include "ui/editors/MidiMonitorComponent.h"

#include "ui/bridge/MidiMonitorLog.h"

namespace
{
/** The list's proportions in units: the margin u/6, a line half a unit apart, its text 0.55u. */
constexpr int monitorMarginsPerUnit = 6;
constexpr double monitorLineUnits = 0.5;
constexpr float monitorFontUnits = 0.55f;

/** What separates a line's number from the message's description. */
const juce::String monitorNumberSeparator { "   " };
} // namespace

MidiMonitorComponent::MidiMonitorComponent (UiContext& contextToUse, int slotToRead)
    : CorvComponent (contextToUse.getStyle()),
      context (contextToUse),
      slot (slotToRead)
{
    setInterceptsMouseClicks (false, false);
    resized();
}

MidiMonitorComponent::~MidiMonitorComponent()
{
    stopTimer();
}

void MidiMonitorComponent::timerCallback()
{
    MidiMonitorLog log (context, slot);

    if (! log.slotHoldsModule())
        return;

    const int before = messageCount;
    juce::MidiMessage message;

    while (log.read (message))
    {
        newestIndex = (newestIndex + 1) % ringSize;
        messages[(size_t) newestIndex] = message;
        ++messageCount;
    }

    if (messageCount != before)
        describeLines();

    repaint();
}

void MidiMonitorComponent::describeLines()
{
    for (int i = 0; i < ringSize; ++i)
    {
        if (i >= messageCount)
        {
            lines[(size_t) i] = {};
            continue;
        }

        const auto& message = messages[(size_t) ((newestIndex - i + ringSize) % ringSize)];
        lines[(size_t) i] = juce::String (messageCount - i) + monitorNumberSeparator + message.getDescription();
    }
}

juce::String MidiMonitorComponent::getLine (int i) const
{
    return juce::isPositiveAndBelow (i, ringSize) ? lines[(size_t) i] : juce::String();
}

juce::Rectangle<float> MidiMonitorComponent::getLineArea (int i) const noexcept
{
    const int u = getStyle().unitSize;
    const int m = u / monitorMarginsPerUnit;
    const double step = monitorLineUnits * u;
    double y = m;

    for (int line = 0; line < i; ++line)
        y = std::trunc (y + step);

    return { (float) m, (float) y, (float) (getWidth() - 2 * m), (float) (int) step };
}

void MidiMonitorComponent::resized()
{
    lineFont = getStyle().optima.withHeight (monitorFontUnits * (float) getStyle().unitSize);
}

void MidiMonitorComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (lineColour));
    g.setFont (lineFont);

    for (int i = 0; i < ringSize && i < messageCount; ++i)
        g.drawText (lines[(size_t) i], getLineArea (i), juce::Justification::topLeft, true);
}
