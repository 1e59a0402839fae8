#include "ui/main/MIDILearnButton.h"

#include "ui/toolkit/UiStyle.h"

namespace
{
const juce::String armedTooltip { "Use a MIDI control to assign to this action. Click or press Backspace to clear "
                                  "the assigned MIDI control." };
const juce::String restingTooltip { "Click to assign a MIDI control to this action" };
} // namespace

MIDILearnButton::MIDILearnButton (const UiContext& contextToUse, juce::Component& targetToUse, int id)
    : juce::Button ("midilearnbutton"),
      context (contextToUse),
      target (&targetToUse),
      controlId (id)
{
    setClickingTogglesState (true);
    setTooltip (restingTooltip);
    targetToUse.addComponentListener (this);
    refreshFace();
}

MIDILearnButton::~MIDILearnButton()
{
    if (auto* component = target.getComponent())
        component->removeComponentListener (this);
}

void MIDILearnButton::followTarget()
{
    auto* parent = getParentComponent();
    auto* component = target.getComponent();

    if (parent != nullptr && component != nullptr)
        setBounds (parent->getLocalArea (component, component->getLocalBounds()));
}

juce::Colour MIDILearnButton::getBaseColour (bool mouseOver) const
{
    auto colour =
        getToggleState() ? juce::Colours::green : context.getStyle().palette[(size_t) UiStyle::baseColourIndex];

    if (mouseOver)
    {
        const auto scale = [] (juce::uint8 channel) { return (juce::uint8) ((float) channel * hoverFactor); };
        colour = juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()));
    }

    return colour;
}

void MIDILearnButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    g.setColour (getBaseColour (isMouseOverButton).withAlpha (faceAlpha));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) (getWidth() - 1), (float) (getHeight() - 1), cornerSize);
    g.setFont (context.getStyle().optima);
    g.setColour (juce::Colours::white);
    g.drawFittedText (faceText, getLocalBounds(), juce::Justification::centred, 2, 0.0f);
}

void MIDILearnButton::refreshFace()
{
    const bool on = getToggleState();
    shownOn = on;

    if (on)
    {
        faceText = "Waiting for CC..";
    }
    else
    {
        const int controller = learn.findController (controlId);
        faceText = controller >= 0 ? "CC #" + juce::String (controller) : juce::String ("Assign");
    }

    setTooltip (on ? armedTooltip : restingTooltip);
    repaint();
}

void MIDILearnButton::clicked()
{
    if (getToggleState())
    {
        learn.wait (controlId);
    }
    else
    {
        learn.clear (controlId);
        learn.endWait();
    }

    refreshFace();
}

void MIDILearnButton::buttonStateChanged()
{
    if (getToggleState() != shownOn)
        refreshFace(); // switched without notification: by the overlay or the awaited CC
}

void MIDILearnButton::componentMovedOrResized (juce::Component&, bool, bool)
{
    followTarget();
}

void MIDILearnButton::controlApplied (int id)
{
    if (id == controlId && getToggleState())
    {
        setToggleState (false, juce::dontSendNotification);
        learn.endWait();
    }

    refreshFace();
}
