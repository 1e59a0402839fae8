#pragma once

// The control panel's "Tracking" section, where the instrument's audio becomes MIDI: the noise
// gate (control 0) on a knob with the input meter beside it, the tracking type (control 1) and,
// in the guitar edition, the tuning with its dialog ("Set your tuning") and a warning icon while
// the noise gate is above half. The bass edition offers only "Monophonic" and explains why when
// the type list is clicked. Values the host, MIDI learn or a share code apply are followed
// without applying them again.
//
// Message thread only; the meter reads the player's atomics.

#include "model/Edition.h"
#include "ui/bridge/ControlBinding.h"
#include "ui/bridge/UiContext.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/SectionComponent.h"

class MainWindow;
class NoiseGateMeterComponent;

class RecognitionComponent2 : public SectionComponent,
                              public ControlPanelSection,
                              public juce::Slider::Listener,
                              public CorvListListener
{
public:
    static constexpr int helpPage = 30;
    static constexpr int monophonicId = 1;
    static constexpr int polyphonicId = 2;
    static constexpr int polyphonicVoices = 6;  // what choosing "Polyphonic" applies
    static constexpr float warningLevel = 0.5f; // noise gates above it show the warning

    /** The window and the context's collaborators outlive the section. */
    RecognitionComponent2 (MainWindow& main, const UiContext& context, Edition edition);
    ~RecognitionComponent2() override;

    /** Re-reads the type, the noise gate, the warning and the tuning. */
    void refresh();

    /** The tuning's pitch classes, lowest string first, one blank apart ("E A D G B E"). */
    static juce::String describeTuning (const Tuning& tuning);

    void refreshSection (bool) override { refresh(); }
    void parentHierarchyChanged() override { refresh(); }
    void resized() override;
    void addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds) override;
    void update() override;
    int getNumRows() override { return 3; }

    void listChanged (CorvList& list) override;
    void listClicked (CorvList& list) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void controlApplied (int id, float normalisedValue);

    juce::Slider& getKnob() const noexcept { return *knob; }
    CorvList& getTypeList() const noexcept { return *typeList; }
    CorvList* getTuningList() const noexcept { return tuningList; }
    juce::ImageComponent* getWarning() const noexcept { return warning; }
    NoiseGateMeterComponent& getMeter() const noexcept { return *meter; }
    juce::Label& getNoiseGateLabel() const noexcept { return *noiseGateLabel; }
    juce::Label& getTypeLabel() const noexcept { return *typeLabel; }

private:
    void showWarning();
    void showType();

    MainWindow& main;
    UiContext context;
    const Edition edition;
    juce::Label* tuningLabel = nullptr;
    CorvList* tuningList = nullptr;
    juce::Label* noiseGateLabel = nullptr;
    juce::Slider* knob = nullptr;
    juce::Label* typeLabel = nullptr;
    CorvList* typeList = nullptr;
    juce::ImageComponent* warning = nullptr;
    NoiseGateMeterComponent* meter = nullptr;

    ControlBinding controls { context, [this] (int id, float value) { controlApplied (id, value); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecognitionComponent2)
};
