#include "ui/main/MIDILearnComponent.h"

#include "ui/bridge/MidiLearnBinding.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/AmpOutputComponent.h"
#include "ui/main/InstrumentOutputComponent.h"
#include "ui/main/MIDILearnButton.h"
#include "ui/main/MIDIPitchComponent.h"
#include "ui/main/MIDIVelocityComponent.h"
#include "ui/main/MasterOutputComponent.h"
#include "ui/main/RecognitionComponent2.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/UiStyle.h"

namespace
{
template <typename Section>
Section* sectionOf (AdvancedControlComponent& panel, PanelSection section)
{
    return dynamic_cast<Section*> (panel.getSection (section));
}
} // namespace

std::vector<MIDILearnComponent::Target> MIDILearnComponent::findTargets (AdvancedControlComponent& panel)
{
    std::vector<Target> targets;
    const auto add = [&targets] (juce::Component* widget, int id) {
        if (widget != nullptr)
            targets.push_back ({ widget, id });
    };

    if (auto* tracking = sectionOf<RecognitionComponent2> (panel, PanelSection::recognition))
    {
        add (&tracking->getKnob(), Controls::noiseGate);
        add (&tracking->getTypeList(), Controls::polyphony);
    }

    if (auto* velocity = sectionOf<MIDIVelocityComponent> (panel, PanelSection::midiVelocity))
    {
        add (&velocity->getToneKnob(), Controls::velocityTone);
        add (&velocity->getGainKnob(), Controls::velocityGain);
        add (&velocity->getCurveKnob(), Controls::velocityCurve);
    }

    if (auto* pitch = sectionOf<MIDIPitchComponent> (panel, PanelSection::midiPitch))
    {
        add (pitch->getBendsList(), Controls::pitchBends);
        add (&pitch->getLegatoList(), Controls::legato);
        add (&pitch->getAfterTouchList(), Controls::afterTouch);
    }

    if (auto* instrument = sectionOf<InstrumentOutputComponent> (panel, PanelSection::instrumentOutput))
        add (&instrument->getGainKnob(), Controls::instrumentGain);

    if (auto* amp = sectionOf<AmpOutputComponent> (panel, PanelSection::ampOutput))
        add (&amp->getGainKnob(), Controls::ampGain);

    if (auto* mixer = sectionOf<MasterOutputComponent> (panel, PanelSection::masterOutput))
    {
        add (&mixer->getMixKnob(), Controls::masterMix);
        add (&mixer->getGainKnob(), Controls::masterGain);
    }

    return targets;
}

bool MIDILearnComponent::open (juce::Component* page)
{
    auto* panel = dynamic_cast<AdvancedControlComponent*> (page);

    if (panel == nullptr)
        return false;

    panel->openMidiLearn();
    return true;
}

MIDILearnComponent::MIDILearnComponent (const UiContext& contextToUse, const std::vector<Target>& targets,
                                        std::function<void()> closeToUse)
    : CorvComponent (contextToUse.getStyle()),
      context (contextToUse),
      close (std::move (closeToUse)),
      closeButton (contextToUse.getStyle().palette[(size_t) closeColourIndex])
{
    setWantsKeyboardFocus (true);
    addAndMakeVisible (closeButton);
    closeButton.addListener (this);

    for (const auto& target : targets)
        addLearnButton (*target.widget, target.controlId);
}

MIDILearnComponent::~MIDILearnComponent()
{
    if (auto* component = window.getComponent())
        component->removeKeyListener (this);

    // A control still waiting would bind the next CC unseen.
    if (getArmedButton() != nullptr)
        MidiLearnBinding (context).endWait();
}

void MIDILearnComponent::addLearnButton (juce::Component& target, int controlId)
{
    auto button = std::make_unique<MIDILearnButton> (context, target, controlId);
    button->addListener (this);
    addAndMakeVisible (*button);
    button->followTarget();
    buttons.push_back (std::move (button));
}

void MIDILearnComponent::listenToWindowKeys()
{
    if (auto* component = window.getComponent())
        component->removeKeyListener (this);

    window = getTopLevelComponent();

    if (auto* component = window.getComponent(); component != nullptr && component != this)
        component->addKeyListener (this);

    if (isShowing())
        grabKeyboardFocus();
}

MIDILearnButton* MIDILearnComponent::getArmedButton() const
{
    for (const auto& button : buttons)
        if (button->getToggleState())
            return button.get();

    return nullptr;
}

MIDILearnButton* MIDILearnComponent::findButton (int controlId) const
{
    for (const auto& button : buttons)
        if (button->getControlId() == controlId)
            return button.get();

    return nullptr;
}

void MIDILearnComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (shadeColour));
}

void MIDILearnComponent::resized()
{
    if (getParentComponent() == nullptr)
        return;

    int lowestBottom = 0;

    for (const auto& button : buttons)
    {
        button->followTarget();
        lowestBottom = juce::jmax (lowestBottom, button->getBottom());
    }

    const int u = getStyle().unitSize;
    closeButton.setBounds (getWidth() - (int) (2.5 * u), lowestBottom + u / 2, 2 * u, 2 * u);
}

bool MIDILearnComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        closeAfterThisEvent();
        return true;
    }

    auto* armed = getArmedButton();

    if (key.getKeyCode() != juce::KeyPress::backspaceKey || armed == nullptr)
        return false;

    armed->setToggleState (false, juce::sendNotificationSync); // clears the binding, ends the wait
    return true;
}

bool MIDILearnComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return keyPressed (key);
}

void MIDILearnComponent::closeAfterThisEvent()
{
    // On the next turn of the message loop, never inside the click or key that asked.
    juce::MessageManager::callAsync ([overlay = juce::Component::SafePointer<MIDILearnComponent> (this)] {
        if (overlay != nullptr && overlay->close != nullptr)
            overlay->close(); // deletes the overlay
    });
}

void MIDILearnComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        closeAfterThisEvent();
        return;
    }

    auto* learnButton = dynamic_cast<MIDILearnButton*> (button);

    if (learnButton == nullptr || ! learnButton->getToggleState())
        return;

    for (const auto& other : buttons)
    {
        if (other.get() != learnButton && other->getToggleState())
        {
            other->setToggleState (false, juce::dontSendNotification); // its binding stays
            other->refreshFace();
        }
    }
}
