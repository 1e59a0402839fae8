#pragma once

// The editor of the "Bassline" machine: its mode (bass only or split, automatic or by pedal), the
// highest bass pitch (as a note name), the velocity threshold and the octave offset, each a knob
// with caption and value, the bass notes' MIDI channel and the splitter pedal's controller, and
// the pedal itself (BasslinePedalComponent). The editor keeps no settings: refresh() shows the
// machine's (BasslineSettings), and a user's change is written to the machine and shown again. A
// change of mode, octave or channel makes the machine drop its notes, as any written setting
// does; showing the settings writes nothing.
//
// Message thread only.

#include "ui/bridge/BasslineSettings.h"
#include "ui/editors/MachineEditorComponent.h"

class BasslinePedalComponent;

class BasslineEditorComponent : public MachineEditorComponent
{
public:
    /** The mode list's items: the id is (auto ? 0 : 1) + (bass only ? 1 : 3). */
    enum class Mode
    {
        bassOnlyAuto = 1,
        bassOnlyPedal = 2,
        bassSplitAuto = 3,
        bassSplitPedal = 4
    };

    static const juce::String modeListName;

    /** The editor of the bassline machine in the rack slot. The context and the main window must
        outlive the editor. */
    BasslineEditorComponent (UiContext& context, MainWindow& main, int slot);
    ~BasslineEditorComponent() override;

    void resized() override;

    /** Eight units, whatever the height. */
    int getPreferredWidth (int height) override;

    /** A user's turn of a knob writes its rounded value (the channel held to 1 to 16), then shows
        the settings again. */
    void sliderValueChanged (juce::Slider* slider) override;

    /** Shows the machine's settings, without notifying any widget; nothing without the machine. */
    void refresh() override;

    /** The note name of a MIDI pitch: "C3" for 60, "E0" for 28, "C-2" for 0; empty outside 0 to
        127. */
    static juce::String noteName (int pitch);

    static int modeId (bool onlyBass, bool autoMode) noexcept;

protected:
    CorvList* getModeList() const override;
    bool isMachinePresent() const override;

    /** The mode's two switches. */
    void writeMode (int id) override;

private:
    BasslineSettings settings;
    std::unique_ptr<CorvList> modeList;
    std::unique_ptr<juce::Label> highestCaption, highestValue;
    std::unique_ptr<juce::Slider> highestKnob;
    std::unique_ptr<juce::Label> velocityCaption, velocityValue;
    std::unique_ptr<juce::Slider> velocityKnob, octaveKnob;
    std::unique_ptr<juce::Label> octaveCaption, octaveValue;
    std::unique_ptr<juce::Slider> channelKnob;
    std::unique_ptr<juce::Label> channelCaption, channelValue;
    std::unique_ptr<juce::Slider> pedalControllerKnob;
    std::unique_ptr<juce::Label> pedalControllerCaption, pedalControllerValue;
    std::unique_ptr<BasslinePedalComponent> pedal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasslineEditorComponent)
};
