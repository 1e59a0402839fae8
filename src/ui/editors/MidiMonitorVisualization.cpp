#include "ui/editors/MidiMonitorVisualization.h"

#include "model/RackSlot.h"

const juce::String MidiMonitorVisualization::displayName { "MIDI Monitor" };
const juce::String MidiMonitorVisualization::mutedText { "Warning: MIDI output is muted" };
const juce::String MidiMonitorVisualization::deviceText { "MIDI messages sent to " };
const juce::String MidiMonitorVisualization::hostText { "MIDI messages sent to host: " };
const juce::String MidiMonitorVisualization::outputLabelId { "MIDI destination" };

namespace
{
/** The destination line's top, in units. */
constexpr double outputLineUnits = 1.5;
} // namespace

MidiMonitorVisualization::MidiMonitorVisualization (UiContext& context, MainWindow& main)
    : Visualization (displayName, context, main)
{
    auto& host = context.getHost();
    outputLabel = addLabel (describeDestination (host.getMidiOutput(), host.getHostName()), {}, labelFontName);
    outputLabel->setComponentID (outputLabelId);

    monitorView = std::make_unique<MidiMonitorComponent> (context, slotIndex (RackSlot::tool));
    monitorView->startTimer (MidiMonitorComponent::readIntervalMs);
    addAndMakeVisible (*monitorView);
}

MidiMonitorVisualization::~MidiMonitorVisualization()
{
    leaveEngine();
    outputLabel.reset();
    monitorView.reset();
}

juce::String MidiMonitorVisualization::describeDestination (const UiContext::Host::MidiOutput& output,
                                                            const juce::String& hostName)
{
    if (output.muted)
        return mutedText;

    if (output.portName.isNotEmpty())
        return deviceText + output.portName.quoted();

    return hostText + hostName;
}

void MidiMonitorVisualization::resized()
{
    ProcessorEditor::resized();

    const int u = getStyle().unitSize;
    const int w = getWidth();
    const int h = getHeight();
    const int m = u / bandMarginsPerUnit;
    const int top = (int) (outputLineUnits * u);

    outputLabel->setBounds (m, top, w - 2 * m, u);
    monitorView->setBounds (m, top + u - m, w - 2 * m, h - (top + u - m));
}
