#pragma once

// The editor of the "Transposer" machine: the shift in octaves and semitones (knobs with caption
// and signed value), the mode ("Always transpose", "On high velocity", "On pedal"), which follows
// from which of the pedal controller and the minimum velocity is above 0, and the controls of the
// current mode only: the minimum velocity, or the pedal's controller, the retrigger switch and the
// pedal itself (TransposePedalComponent). The editor keeps no settings: refresh() shows the
// machine's (TransposeSettings); a user's change is written to the machine and shown again, the
// retrigger switch without showing the rest again. Showing the settings writes nothing, so the
// machine keeps its sounding notes.
//
// Message thread only.

#include "ui/bridge/TransposeSettings.h"
#include "ui/editors/MachineEditorComponent.h"

class TransposePedalComponent;

class TransposeEditorComponent : public MachineEditorComponent
{
public:
    enum class Mode
    {
        always = 1,
        onHighVelocity = 2,
        onPedal = 3
    };

    static const juce::String modeListName;

    /** What choosing a mode starts it with: pedal controller 64, or minimum velocity 64. */
    static constexpr int startingPedalController = 64;
    static constexpr int startingMinVelocity = 64;

    /** The editor of the transpose machine in the rack slot. The context and the main window must
        outlive the editor. */
    TransposeEditorComponent (UiContext& context, MainWindow& main, int slot);
    ~TransposeEditorComponent() override;

    void resized() override;

    /** Seven units, whatever the height. */
    int getPreferredWidth (int height) override;

    /** A user's turn of a knob writes its rounded value; all but the retrigger switch then show
        the settings again. */
    void sliderValueChanged (juce::Slider* slider) override;

    /** Shows the machine's settings and the current mode's controls, without notifying any
        widget; nothing without the machine. */
    void refresh() override;

    static Mode modeOf (int pedalController, int minVelocity) noexcept;

protected:
    CorvList* getModeList() const override;
    bool isMachinePresent() const override;

    /** Starts the mode: pedal controller 64 or minimum velocity 64, the other mode's field 0;
        both 0 for "Always transpose". */
    void writeMode (int id) override;

private:
    TransposeSettings settings;
    std::unique_ptr<CorvList> modeList;
    std::unique_ptr<juce::Label> octavesCaption, octavesValue;
    std::unique_ptr<juce::Slider> octavesKnob;
    std::unique_ptr<juce::Label> semitonesCaption, semitonesValue;
    std::unique_ptr<juce::Slider> semitonesKnob, pedalControllerKnob;
    std::unique_ptr<juce::Label> pedalControllerCaption, pedalControllerValue, retriggerCaption;
    std::unique_ptr<juce::Slider> retriggerKnob;
    std::unique_ptr<juce::Label> minVelocityCaption, minVelocityValue;
    std::unique_ptr<juce::Slider> minVelocityKnob;
    std::unique_ptr<TransposePedalComponent> pedal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransposeEditorComponent)
};
