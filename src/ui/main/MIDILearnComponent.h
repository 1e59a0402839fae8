#pragma once

// The MIDI learn overlay: it darkens the whole control panel (black at alpha 0x99), takes every
// click that misses its buttons, and lays a MIDILearnButton over each widget whose control a MIDI
// controller can drive (findTargets(): the noise gate, the tracking type, velocity tone, gain and
// curve, the pitch bends where the articulation section has them, legato, after touch, the
// instrument, amp, mix and master gain knobs), at most one of them armed at a time. Arming a
// button disarms the one that waited (its binding stays); Backspace disarms the armed button and
// clears its binding. A close button at the right edge, half a unit below the lowest learn button
// (out of the way of every learn button and of "Help" and the CPU meter above them), and Escape
// ask the panel to close it.
//
// The panel owns the overlay and deletes it before its sections. Going, it ends a wait that is
// still open, so no later CC binds itself unseen, and its buttons leave their targets and the
// control observers.
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvComponent.h"

#include <functional>
#include <memory>
#include <vector>

class AdvancedControlComponent;
class MIDILearnButton;

class MIDILearnComponent : public CorvComponent,
                           private juce::Button::Listener,
                           private juce::KeyListener
{
public:
    static constexpr juce::uint32 shadeColour = 0x99000000;
    static constexpr int closeColourIndex = 7;

    /** A widget a learn button covers and the control it binds. */
    struct Target
    {
        juce::Component* widget;
        int controlId;
    };

    /** The panel's learn targets in the overlay's order (which is also the buttons' stacking
        order); a section or widget the panel lacks is left out. */
    static std::vector<Target> findTargets (AdvancedControlComponent& panel);

    /** Opens the overlay on the page when it is the control panel; false, doing nothing, for
        another page or none. */
    static bool open (juce::Component* page);

    /** A button per target; close asks the owner to delete the overlay (called on the message
        loop's next turn after a click on the close button). The targets and the
        context's collaborators must outlive the overlay. */
    MIDILearnComponent (const UiContext& context, const std::vector<Target>& targets, std::function<void()> close);
    ~MIDILearnComponent() override;

    /** Appends a learn button over the target, a visible child of the overlay. */
    void addLearnButton (juce::Component& target, int controlId);

    /** Takes the key presses of the window the overlay is in, as well as its own. */
    void listenToWindowKeys();

    void paint (juce::Graphics& g) override;

    /** With u the unit size and b the bottom of the lowest learn button: the close button at
        (W - 2.5u, b + u/2, 2u, 2u) (b = 0 without buttons); each learn button over its widget. */
    void resized() override;

    /** Backspace disarms the armed button (clearing its binding); Escape closes the overlay. */
    bool keyPressed (const juce::KeyPress& key) override;

    int getNumButtons() const noexcept { return (int) buttons.size(); }
    MIDILearnButton& getButton (int index) const { return *buttons[(size_t) index]; }

    /** The button of the control, or null. */
    MIDILearnButton* findButton (int controlId) const;

    /** The button that waits for a CC, or null. */
    MIDILearnButton* getArmedButton() const;
    CorvComponent::CloseButton& getCloseButton() noexcept { return closeButton; }

private:
    void buttonClicked (juce::Button* button) override;
    void closeAfterThisEvent();
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    UiContext context;
    std::function<void()> close;
    CorvComponent::CloseButton closeButton;
    std::vector<std::unique_ptr<MIDILearnButton>> buttons;
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDILearnComponent)
};
