#pragma once

// The control panel's "MIDI Velocity" section: knobs for the velocity gain, tone and curve
// (controls 2, 3 and 4) over the velocity graph, and a warning icon while the curve is hard (at
// least hardCurve). Each periodic update takes the player's recognition frame into the graph.
// Values the host, MIDI learn or a share code apply move the knobs without applying them again.
//
// Message thread only.

#include "ui/bridge/ControlBinding.h"
#include "ui/bridge/UiContext.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/toolkit/SectionComponent.h"

class MainWindow;
class VelocityGraph;

class MIDIVelocityComponent : public SectionComponent,
                              public ControlPanelSection,
                              public juce::Slider::Listener
{
public:
    static constexpr int helpPage = 48;
    static constexpr float hardCurve = 1.67f;
    static constexpr double curveMinimum = -2.0, curveMaximum = 2.0, curveStep = 0.25;

    /** The window and the context's collaborators outlive the section. */
    MIDIVelocityComponent (MainWindow& main, const UiContext& context);
    ~MIDIVelocityComponent() override;

    void refreshSection (bool) override;
    void resized() override;
    void addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds) override;
    void update() override;
    int getNumRows() override { return 3; }

    void sliderValueChanged (juce::Slider* slider) override;
    void controlApplied (int id, float normalisedValue);

    juce::Slider& getGainKnob() const noexcept { return *gainKnob; }
    juce::Slider& getToneKnob() const noexcept { return *toneKnob; }
    juce::Slider& getCurveKnob() const noexcept { return *curveKnob; }
    juce::ImageComponent& getWarning() const noexcept { return *warning; }
    VelocityGraph& getGraph() const noexcept { return *graph; }

private:
    juce::Slider* addLabelledKnob (const juce::String& label, const juce::String& tooltip, juce::Label*& labelOut);

    /** The knobs and the warning from the controls, then the graph's response. */
    void showControls();

    MainWindow& main;
    UiContext context;
    juce::Label* gainLabel = nullptr;
    juce::Label* toneLabel = nullptr;
    juce::Label* curveLabel = nullptr;
    juce::Slider* gainKnob = nullptr;
    juce::Slider* toneKnob = nullptr;
    juce::Slider* curveKnob = nullptr;
    VelocityGraph* graph = nullptr;
    juce::ImageComponent* warning = nullptr;

    ControlBinding controls { context, [this] (int id, float value) { controlApplied (id, value); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIVelocityComponent)
};
