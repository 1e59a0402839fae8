#pragma once

// One button of the MIDI learn overlay, lying exactly over the widget of a control that a MIDI
// controller (CC) can drive, and following it whenever it moves or is resized. It shows the CC the
// control is bound to ("CC #22") or "Assign", and "Waiting for CC.." while it is armed. A click
// toggles it: armed, the control waits for the next CC (MidiLearn's learning control); disarmed
// by a second click (or Backspace, through the overlay), the control's binding is cleared and the
// wait ends. When the awaited CC arrives, the controller binds it and tells the control observers:
// the button disarms itself; every other button repaints, so a CC that moved from one control to
// another shows at once on both.
//
// It leaves its target (when that still exists) and the control observers before it goes.
//
// Message thread only.

#include "ui/bridge/ControlBinding.h"
#include "ui/bridge/MidiLearnBinding.h"
#include "ui/bridge/UiContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MIDILearnButton : public juce::Button,
                        private juce::ComponentListener
{
public:
    /** The multiplier of red, green and blue while the mouse is over the button. */
    static constexpr float hoverFactor = 0.71428573f;
    static constexpr juce::uint8 faceAlpha = 0x7f;
    static constexpr float cornerSize = 4.0f;

    /** The target and the context's collaborators must outlive the button, or the target may go
        first (the button then stays where it is). */
    MIDILearnButton (const UiContext& context, juce::Component& target, int controlId);
    ~MIDILearnButton() override;

    /** Lays the button over its target, in its parent's coordinates; nothing without a parent. */
    void followTarget();

    int getControlId() const noexcept { return controlId; }
    juce::Component* getTarget() const noexcept { return target.getComponent(); }

    /** The text the button shows now. */
    const juce::String& getFaceText() const noexcept { return faceText; }

    /** Prepares the text and tooltip of the button's state and repaints. */
    void refreshFace();

    /** The button's face colour for its state, before the alpha is forced. */
    juce::Colour getBaseColour (bool mouseOver) const;

    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    void clicked() override;
    void buttonStateChanged() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void controlApplied (int id);

    UiContext context;
    MidiLearnBinding learn { context };
    juce::Component::SafePointer<juce::Component> target;
    const int controlId;
    juce::String faceText;
    bool shownOn = false;

    ControlBinding controls { context, [this] (int id, float) { controlApplied (id); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDILearnButton)
};
