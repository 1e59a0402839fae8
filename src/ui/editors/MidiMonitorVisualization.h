#pragma once

// The editor of the tool module "MIDI Monitor": a line saying where the plug-in's MIDI goes (to a
// named MIDI output, to the host, or nowhere while the output is muted), chosen once when the
// editor is built, and below it the list of the newest messages the module logged
// (MidiMonitorComponent, whose timer starts with the editor).
//
// Reads: the context's host (the MIDI output and the host's name). Message thread only.

#include "ui/editors/MidiMonitorComponent.h"
#include "ui/editors/Visualization.h"

#include <memory>

class MidiMonitorVisualization : public Visualization
{
public:
    /** The panel's title. */
    static const juce::String displayName;

    /** The destination line's texts: muted, a named device (then the quoted name) and the host
        (then the host's name). */
    static const juce::String mutedText;
    static const juce::String deviceText;
    static const juce::String hostText;

    /** The component ID of the destination line. */
    static const juce::String outputLabelId;

    MidiMonitorVisualization (UiContext& context, MainWindow& main);
    ~MidiMonitorVisualization() override;

    /** The destination text for a MIDI output and the host's name. */
    static juce::String describeDestination (const UiContext::Host::MidiOutput& output, const juce::String& hostName);

    /** The program list as the base places it; with m = u/6 and L = trunc(1.5u), the line at
        (m, L, w - 2m, u) and the list below it from L + u - m. */
    void resized() override;

    juce::Label& getOutputLabel() noexcept { return *outputLabel; }
    MidiMonitorComponent& getMonitorView() noexcept { return *monitorView; }

private:
    std::unique_ptr<MidiMonitorComponent> monitorView;
    std::unique_ptr<juce::Label> outputLabel;

    JUCE_DECLARE_NON_COPYABLE (MidiMonitorVisualization)
};
