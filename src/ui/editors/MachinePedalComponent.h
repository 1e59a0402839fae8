#pragma once

// A foot pedal drawn for a built-in MIDI machine's editor: it mirrors whether the machine sees its
// pedal held and toggles it when clicked. Held, a flat dark grey plate reaching the top edge; up,
// a lighter plate tilted away (a trapezoid a tenth of a unit lower, shaded from grey to dark
// grey). A click (on the button's release) queues the machine's pedal controller on channel 1
// into the engine, value 127 while the pedal is up and 0 while it is held
// (UiContext::Session::sendMidiMessage); the machine's pedal then follows in its own processing.
// On each update of its editor (the module details area's beat, about every 100 ms) it asks the
// machine again and repaints when its pedal differs from the drawn one, so a real pedal on the
// MIDI input shows within that time too. With
// the slot emptied or holding another module, the pedal is drawn up and a click sends nothing.
//
// One design for the three pedal machines; each subclass names its machine's settings
// (BasslinePedalComponent, TransposePedalComponent, PedalComponent). The machine is looked up on
// every use; the two pictures are drawn in resized() and paint() shows the one update() chose.
//
// Message thread only.

#include "ui/bridge/MachineSettings.h"
#include "ui/toolkit/CorvComponent.h"

#include <memory>

class MachinePedalComponent : public CorvComponent
{
public:
    static constexpr juce::uint32 upTopColour = 0xff808080; // juce::Colours::grey
    static constexpr juce::uint32 heldColour = 0xff555555;  // juce::Colours::darkgrey

    ~MachinePedalComponent() override;

    /** Asks the machine for its pedal and repaints when it differs from the drawn one. */
    void update() override;

    /** The pedal state the component shows. */
    bool isShownDown() const noexcept { return shownDown; }

    /** Queues the pedal toggle for the machine (nothing without it). */
    void mouseUp (const juce::MouseEvent& event) override;

    void paint (juce::Graphics& g) override;

    /** Draws the held and the released pedal for the new size (q = u / 4, w the width): held, the
        rectangle (3q, 0, w - 6q, 3u); up, the trapezoid (2.5q, 0.1u), (w - 2.5q, 0.1u),
        (w - 3q, 3u), (3q, 3u) shaded from grey at its top to dark grey at its bottom. */
    void resized() override;

protected:
    /** Starts polling the machine through the settings. The context must outlive the component. */
    MachinePedalComponent (UiContext& context, std::unique_ptr<MachineSettings> settings);

private:
    void drawHeld (juce::Graphics& g, float q, float u) const;
    void drawUp (juce::Graphics& g, float q, float u) const;

    UiContext& context;
    const std::unique_ptr<MachineSettings> settings;
    bool shownDown = false;
    juce::Image heldPicture, upPicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MachinePedalComponent)
};
