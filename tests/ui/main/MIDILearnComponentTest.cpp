// MIDI learn on the program's control panel: the "MIDI Learn" button opens the overlay with a
// button over each learnable widget (following it), arming one waits for a CC and disarms the one
// that waited, the awaited CC binds its control and shows on both buttons, a second click or a real
// Backspace clears the binding, and closing the overlay or deleting the panel ends the wait and
// leaves no button behind on a dead widget or control store.

#include "ui/main/MIDILearnComponent.h"

#include "ControlPanelFixture.h"
#include "engine/ControlDefinition.h"
#include "engine/MidiLearn.h"
#include "model/Edition.h"
#include "support/MainWindowXKeys.h"
#include "ui/main/FooterComponent.h"
#include "ui/main/InstrumentOutputComponent.h"
#include "ui/main/MIDILearnButton.h"
#include "ui/main/MIDIRoutingComponent.h"
#include "ui/main/MasterOutputComponent.h"
#include "ui/toolkit/CorvButton.h"

#include <gtest/gtest.h>

namespace
{
/** What the controller does with a CC (on the message thread): the waiting control learns it,
    else the control bound to it follows; either is set from the CC's value. */
void deliverController (fixtures::FakeUiCollaborators& fakes, int number, int value)
{
    auto& learn = fakes.midiLearn;
    const float normalised = (float) value / 127.0f;

    if (const int waiting = learn.getLearningControl(); waiting != MidiLearn::noControl)
    {
        learn.learnWaitingControl (number);
        fakes.controls.setNormalised (waiting, number, normalised);
        learn.setLearningControl (MidiLearn::noControl);
    }
    else if (const int control = learn.findControl (number); control >= 0)
    {
        fakes.controls.setNormalised (control, number, normalised);
    }
}

/** The button's click as the overlay sees it: the state toggles, then the click is told. */
void clickLearnButton (juce::Button& button)
{
    button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
}

const int bassTargets[] = { Controls::noiseGate,    Controls::polyphony,      Controls::velocityTone,
                            Controls::velocityGain, Controls::velocityCurve,  Controls::legato,
                            Controls::afterTouch,   Controls::instrumentGain, Controls::ampGain,
                            Controls::masterMix,    Controls::masterGain };

class MIDILearnComponentTest : public fixtures::ControlPanelFixture
{
protected:
    /** The panel with its set-up column, and the overlay opened by the "MIDI Learn" button. */
    MIDILearnComponent& openOverlay()
    {
        auto& panel = showPanel();
        window->setSetupColumnVisible (true);
        window->refresh();

        auto* routing = dynamic_cast<MIDIRoutingComponent*> (panel.getSection (PanelSection::midiRouting));
        jassert (routing != nullptr);
        routing->buttonClicked (&routing->getLearnButton());

        auto* overlay = panel.getMidiLearnOverlay();
        jassert (overlay != nullptr);
        return *overlay;
    }

    MIDILearnButton& button (int controlId)
    {
        auto* found = getPanel().getMidiLearnOverlay()->findButton (controlId);
        jassert (found != nullptr);
        return *found;
    }

    int learning() const { return fakes.midiLearn.getLearningControl(); }
};

TEST_F (MIDILearnComponentTest, TheOverlayCoversThePanelWithAButtonOverEachLearnableWidget)
{
    auto& overlay = openOverlay();
    auto& panel = getPanel();

    EXPECT_FALSE (window->isSetupColumnVisible());
    EXPECT_EQ (overlay.getBounds(), panel.getLocalBounds());

    if (buildEdition == Edition::bass)
    {
        ASSERT_EQ (overlay.getNumButtons(), 11);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ (overlay.getButton (i).getControlId(), bassTargets[i]) << i;
    }

    for (int i = 0; i < overlay.getNumButtons(); ++i)
    {
        auto& learnButton = overlay.getButton (i);
        auto* target = learnButton.getTarget();
        ASSERT_NE (target, nullptr);
        EXPECT_EQ (learnButton.getBounds(), overlay.getLocalArea (target, target->getLocalBounds())) << i;
        EXPECT_EQ (learnButton.getFaceText(), "Assign") << i;
    }

    // The close button stands at the right edge half a unit below the lowest learn button: over
    // none of them, nor over "Help" and the CPU meter at the top right.
    const int u = style.unitSize;
    int lowest = 0;

    for (int i = 0; i < overlay.getNumButtons(); ++i)
        lowest = juce::jmax (lowest, overlay.getButton (i).getBottom());

    const auto close = overlay.getCloseButton().getBounds();
    EXPECT_EQ (close, juce::Rectangle<int> (overlay.getWidth() - (int) (2.5 * u), lowest + u / 2, 2 * u, 2 * u));

    auto& footer = dynamic_cast<FooterComponent&> (*panel.getSection (PanelSection::footer));
    const juce::Component* above[] = { &footer.getHelpButton(), panel.getSection (PanelSection::topRight) };

    for (auto* component : above)
        EXPECT_FALSE (close.intersects (overlay.getLocalArea (component, component->getLocalBounds())));

    for (int i = 0; i < overlay.getNumButtons(); ++i)
        EXPECT_FALSE (close.intersects (overlay.getButton (i).getBounds())) << i;

    // A widget that moves takes its button along.
    auto& mixKnob = dynamic_cast<MasterOutputComponent&> (*panel.getSection (PanelSection::masterOutput)).getMixKnob();
    mixKnob.setBounds (mixKnob.getBounds().translated (-30, 5));
    EXPECT_EQ (button (Controls::masterMix).getBounds(), overlay.getLocalArea (&mixKnob, mixKnob.getLocalBounds()));

    // The shade between the buttons, and the buttons' faces.
    fakes.midiLearn.assign (22, Controls::masterGain);
    button (Controls::masterGain).refreshFace();
    clickLearnButton (button (Controls::instrumentGain));
    const auto picture = fixtures::snapshotOn (panel, juce::Colours::black, "midi-learn-overlay");
    const juce::Point<int> between (overlay.getWidth() / 2, overlay.getHeight() - 5);
    EXPECT_TRUE (fixtures::pixelIs (fixtures::snapshot (overlay, "midi-learn-overlay-alone"), between,
                                    juce::Colour (MIDILearnComponent::shadeColour), 1));
    juce::ignoreUnused (picture);
    EXPECT_EQ (button (Controls::masterGain).getFaceText(), "CC #22");
    EXPECT_EQ (button (Controls::instrumentGain).getFaceText(), "Waiting for CC..");
}

TEST_F (MIDILearnComponentTest, OnlyTheControlPanelOpensTheOverlay)
{
    juce::Component otherPage;
    EXPECT_FALSE (MIDILearnComponent::open (&otherPage));
    EXPECT_FALSE (MIDILearnComponent::open (nullptr));
    EXPECT_TRUE (MIDILearnComponent::open (&showPanel()));
    EXPECT_NE (getPanel().getMidiLearnOverlay(), nullptr);
}

TEST_F (MIDILearnComponentTest, ArmingOneButtonDisarmsTheWaitingOneAndKeepsItsBinding)
{
    openOverlay();
    fakes.midiLearn.assign (5, Controls::ampGain);

    clickLearnButton (button (Controls::ampGain));
    EXPECT_EQ (learning(), Controls::ampGain);
    EXPECT_EQ (button (Controls::ampGain).getFaceText(), "Waiting for CC..");

    clickLearnButton (button (Controls::masterGain));
    EXPECT_EQ (learning(), Controls::masterGain);
    EXPECT_FALSE (button (Controls::ampGain).getToggleState());
    EXPECT_EQ (button (Controls::ampGain).getFaceText(), "CC #5");
    EXPECT_EQ (fakes.midiLearn.findControl (5), Controls::ampGain);
    EXPECT_EQ (getPanel().getMidiLearnOverlay()->getArmedButton(), &button (Controls::masterGain));
}

TEST_F (MIDILearnComponentTest, TheAwaitedControllerBindsItsControlAndShowsOnBothButtons)
{
    openOverlay();
    fakes.midiLearn.assign (22, Controls::velocityGain);
    button (Controls::velocityGain).refreshFace();
    EXPECT_EQ (button (Controls::velocityGain).getFaceText(), "CC #22");

    clickLearnButton (button (Controls::instrumentGain));
    deliverController (fakes, 22, 127);

    EXPECT_EQ (learning(), MidiLearn::noControl);
    EXPECT_FALSE (button (Controls::instrumentGain).getToggleState());
    EXPECT_EQ (button (Controls::instrumentGain).getFaceText(), "CC #22");
    EXPECT_EQ (button (Controls::velocityGain).getFaceText(), "Assign");
    EXPECT_FLOAT_EQ (fakes.controls.getValue (Controls::instrumentGain), 2.0f);

    auto& instrument =
        dynamic_cast<InstrumentOutputComponent&> (*getPanel().getSection (PanelSection::instrumentOutput));
    EXPECT_DOUBLE_EQ (instrument.getGainKnob().getValue(), 100.0);

    // A second arming and click clears the binding.
    clickLearnButton (button (Controls::instrumentGain));
    clickLearnButton (button (Controls::instrumentGain));
    EXPECT_EQ (button (Controls::instrumentGain).getFaceText(), "Assign");
    EXPECT_EQ (fakes.midiLearn.findControl (22), -1);
    EXPECT_EQ (learning(), MidiLearn::noControl);
}

// Closing the overlay while a control waits ends the wait: the next CC binds nothing unseen.
TEST_F (MIDILearnComponentTest, ClosingTheOverlayEndsTheWait)
{
    auto& overlay = openOverlay();
    clickLearnButton (button (Controls::masterGain));
    ASSERT_EQ (learning(), Controls::masterGain);

    overlay.getCloseButton().triggerClick();
    fixtures::pumpMessagesUntil ([this] { return getPanel().getMidiLearnOverlay() == nullptr; }, 2000);
    EXPECT_EQ (getPanel().getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (learning(), MidiLearn::noControl);

    deliverController (fakes, 40, 64);
    EXPECT_EQ (fakes.midiLearn.findControl (40), -1);
    EXPECT_FLOAT_EQ (fakes.controls.getValue (Controls::masterGain), 1.0f);
}

// Escape closes the overlay as its close button does, and ends a wait.
TEST_F (MIDILearnComponentTest, EscapeClosesTheOverlay)
{
    auto& overlay = openOverlay();
    clickLearnButton (button (Controls::masterGain));

    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    fixtures::pumpMessagesUntil ([this] { return getPanel().getMidiLearnOverlay() == nullptr; }, 2000);
    EXPECT_EQ (getPanel().getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (learning(), MidiLearn::noControl);
}

// The panel goes with the overlay open and a control waiting: the buttons leave their widgets and
// the control store before those go (ASan reports a use after free otherwise), and the wait ends.
TEST_F (MIDILearnComponentTest, DeletingThePanelWithTheOverlayOpenLeavesNothingBehind)
{
    openOverlay();
    clickLearnButton (button (Controls::ampGain));

    window.reset();
    EXPECT_EQ (learning(), MidiLearn::noControl);

    // Values applied afterwards reach no button.
    fakes.controls.setNormalised (Controls::ampGain, -1, 0.25f);
    fakes.controls.setNormalised (Controls::masterGain, -1, 0.75f);
    EXPECT_FLOAT_EQ (fakes.controls.getValue (Controls::masterGain), 1.5f);
}

//==============================================================================
class MIDILearnXKeysTest : public fixtures::MainWindowXKeysTest
{
};

// Backspace as X delivers it disarms the waiting button and clears its binding; Escape closes.
TEST_F (MIDILearnXKeysTest, RealBackspaceClearsTheWaitingBindingAndRealEscapeCloses)
{
    fakes.session.acceptTerms();
    MainComponent window (context, {}, nullptr);
    window.setSize (1000, 667);
    window.heartbeat();
    fixtures::TestWindow shown (window);

    auto* panel = dynamic_cast<AdvancedControlComponent*> (window.getPage());
    ASSERT_NE (panel, nullptr);
    panel->openMidiLearn();
    auto* overlay = panel->getMidiLearnOverlay();
    ASSERT_NE (overlay, nullptr);
    ASSERT_TRUE (shown.focus (*overlay));

    fakes.midiLearn.assign (9, Controls::masterGain);
    auto* learnButton = overlay->findButton (Controls::masterGain);
    ASSERT_NE (learnButton, nullptr);
    clickLearnButton (*learnButton);
    ASSERT_EQ (fakes.midiLearn.getLearningControl(), Controls::masterGain);

    ASSERT_TRUE (fixtures::sendXKey ("BackSpace"));
    fixtures::pumpMessagesUntil ([&] { return ! learnButton->getToggleState(); }, 2000);

    EXPECT_FALSE (learnButton->getToggleState());
    EXPECT_EQ (learnButton->getFaceText(), "Assign");
    EXPECT_EQ (fakes.midiLearn.findControl (9), -1);
    EXPECT_EQ (fakes.midiLearn.getLearningControl(), MidiLearn::noControl);

    // Escape as X delivers it closes the overlay.
    ASSERT_TRUE (fixtures::sendXKey ("Escape"));
    fixtures::pumpMessagesUntil ([&] { return panel->getMidiLearnOverlay() == nullptr; }, 2000);
    EXPECT_EQ (panel->getMidiLearnOverlay(), nullptr);
}
} // namespace
