#pragma once

// The editor of the "Sustain" machine: the sustain type ("Piano sustain", "Hold instrument,
// switch to " and the edition's instrument, "Forward CC64 to instrument"), the pedal's controller
// as a knob with caption and value, and the pedal itself (PedalComponent). The editor keeps no
// settings: refresh() shows the machine's (SustainSettings), type 0 and controller 0 without the
// machine; a user's change is written to the machine and shown again.
//
// Message thread only.

#include "ui/bridge/SustainSettings.h"
#include "ui/editors/MachineEditorComponent.h"

class PedalComponent;

class SustainEditorComponent : public MachineEditorComponent
{
public:
    static const juce::String typeListName;

    /** The editor of the sustain machine in the rack slot. The context and the main window must
        outlive the editor. */
    SustainEditorComponent (UiContext& context, MainWindow& main, int slot);
    ~SustainEditorComponent() override;

    void resized() override;

    /** Four units, whatever the height. */
    int getPreferredWidth (int height) override;

    /** A user's turn of the controller knob writes its rounded value, then shows the settings
        again. */
    void sliderValueChanged (juce::Slider* slider) override;

    /** Shows the machine's settings without notifying any widget. */
    void refresh() override;

protected:
    CorvList* getModeList() const override;
    bool isMachinePresent() const override;

    /** The id is the sustain type. */
    void writeMode (int id) override;

private:
    SustainSettings settings;
    std::unique_ptr<CorvList> typeList;
    std::unique_ptr<juce::Slider> controllerKnob;
    std::unique_ptr<juce::Label> controllerCaption, controllerValue;
    std::unique_ptr<PedalComponent> pedal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SustainEditorComponent)
};
