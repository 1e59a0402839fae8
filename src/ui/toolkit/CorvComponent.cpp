#include "ui/toolkit/CorvComponent.h"

#include "ui/toolkit/CorvHyperlink.h"
#include "ui/toolkit/FittedLabel.h"
#include "ui/toolkit/MainWindow.h"

namespace
{
constexpr float hyperlinkFontHeightPerUnit = 0.6f;
constexpr int closeButtonCircleInset = 3;
constexpr float closeButtonCircleThickness = 1.0f;

/** The component's position carried through every parent up to the top-level component. */
juce::Point<int> topLevelPosition (const juce::Component& component)
{
    auto position = component.getPosition();

    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        position += parent->getPosition();

    return position;
}

juce::Rectangle<int> topLevelBounds (const juce::Component& component)
{
    return component.getLocalBounds() + topLevelPosition (component);
}
} // namespace

CorvComponent::CorvComponent (UiStyle& styleToUse)
    : style (styleToUse)
{
}

CorvComponent::~CorvComponent() = default;

void CorvComponent::setPaintsBackground (bool shouldPaint)
{
    if (paintsBackground == shouldPaint)
        return;

    paintsBackground = shouldPaint;
    repaint();
}

void CorvComponent::addHelpArea (int pageId, juce::Rectangle<int> area)
{
    if (helpAreas == nullptr)
        helpAreas = std::make_unique<HelpAreaMap>();

    (*helpAreas)[pageId] = area;
}

void CorvComponent::addHelpArea (int pageId, juce::Array<int>& pageIds, juce::Component* target,
                                 juce::Component* second, juce::Component* third)
{
    if (target == nullptr)
        return;

    // An empty rectangle takes no part in a union: a hidden or unsized helper leaves the area alone.
    auto area = topLevelBounds (*target)
                    .getUnion (topLevelBounds (second != nullptr ? *second : *target))
                    .getUnion (topLevelBounds (third != nullptr ? *third : *target));

    if (auto* window = MainWindow::findFor (*this))
        area -= topLevelPosition (*window);

    addHelpArea (pageId, area);
    pageIds.add (pageId);
}

void CorvComponent::paint (juce::Graphics& g)
{
    if (! paintsBackground)
        return;

    g.setColour (panelColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), backgroundCornerSize);
}

bool CorvComponent::hasHelp()
{
    return false;
}

HelpComponent* CorvComponent::showHelp (int)
{
    return nullptr;
}

void CorvComponent::addHelpAreas (CorvComponent*, juce::Array<int>&)
{
}

void CorvComponent::update()
{
}

int CorvComponent::getNumRows()
{
    return 0;
}

void CorvComponent::layoutContent()
{
}

void CorvComponent::scrollToHelpArea (int)
{
}

int CorvComponent::getHelpScrollOffset()
{
    return 0;
}

//==============================================================================
std::unique_ptr<CorvButton> CorvComponent::addButton (juce::Button::Listener* listener, const juce::String& text,
                                                      const juce::String& tooltip)
{
    auto button = std::make_unique<CorvButton> (style);

    if (listener != nullptr)
        button->addListener (listener);

    button->setButtonText (text);
    button->setTooltip (tooltip);
    button->setRepaintsOnMouseActivity (false);
    button->setWantsKeyboardFocus (false);
    return attach (std::move (button));
}

std::unique_ptr<juce::TextEditor> CorvComponent::addTextEditor (const juce::String& text, float fontHeight,
                                                                const juce::String& tooltip, bool editable,
                                                                bool multiLine, juce::Colour background,
                                                                juce::Colour textColour)
{
    auto editor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    editor->setFont (style.optima.withHeight (fontHeight));
    editor->setColour (juce::TextEditor::backgroundColourId, background);
    editor->setColour (juce::TextEditor::textColourId, textColour);
    editor->setMultiLine (multiLine, multiLine);
    editor->setEnabled (editable);
    editor->setReadOnly (! editable);
    editor->setText (text, true);
    editor->setTooltip (tooltip);
    return attach (std::move (editor));
}

std::unique_ptr<juce::Label> CorvComponent::addLabel (const juce::String& text, const juce::String& tooltip,
                                                      const juce::String& fontName)
{
    std::unique_ptr<juce::Label> label = std::make_unique<FittedLabel> (text);
    label->setFont (juce::Font (fontName, labelFontHeight, juce::Font::plain));
    label->setColour (juce::Label::textColourId, juce::Colour (labelTextColour));
    label->setTooltip (tooltip);
    label->setJustificationType (juce::Justification::centredLeft);
    label->setInterceptsMouseClicks (false, true);
    return attach (std::move (label));
}

std::unique_ptr<juce::ImageComponent> CorvComponent::addImage (const juce::Image& image, const juce::String& tooltip)
{
    auto component = std::make_unique<juce::ImageComponent>();
    component->setImage (image);
    component->setTooltip (tooltip);
    return attach (std::move (component));
}

std::unique_ptr<juce::HyperlinkButton>
CorvComponent::addHyperlink (juce::Button::Listener* listener, const juce::String& text, const juce::String& tooltip)
{
    std::unique_ptr<juce::HyperlinkButton> link = std::make_unique<CorvHyperlink>();

    if (listener != nullptr)
        link->addListener (listener);

    link->setButtonText (text);
    link->setTooltip (tooltip);
    link->setColour (juce::HyperlinkButton::textColourId, juce::Colours::lightgrey);
    link->setFont (style.optima.withHeight ((float) style.unitSize * hyperlinkFontHeightPerUnit), false,
                   juce::Justification::left);
    return attach (std::move (link));
}

std::unique_ptr<juce::Slider> CorvComponent::addKnob (juce::Slider::Listener* listener, const juce::String& tooltip)
{
    auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob->setRange (0.0, knobMaximum, 1.0);
    knob->setRotaryParameters (knobStartAngle, knobEndAngle, true);
    knob->setScrollWheelEnabled (false);

    if (listener != nullptr)
        knob->addListener (listener);

    knob->setTooltip (tooltip);
    knob->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (knobFillColour));
    knob->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (knobOutlineColour));
    knob->setColour (juce::Slider::backgroundColourId, juce::Colour (knobBackgroundColour));
    return attach (std::move (knob));
}

std::unique_ptr<juce::TextButton> CorvComponent::addRadioButton (juce::Button::Listener* listener,
                                                                 const juce::String& text, int radioGroupId,
                                                                 const juce::String& tooltip)
{
    auto button = std::make_unique<juce::TextButton>();

    if (listener != nullptr)
        button->addListener (listener);

    button->setColour (juce::TextButton::buttonColourId, style.palette[radioButtonColourIndex]);
    button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    button->setRepaintsOnMouseActivity (false);
    button->setClickingTogglesState (true);
    button->setRadioGroupId (radioGroupId);
    button->setButtonText (text);
    button->setTooltip (tooltip);
    button->setWantsKeyboardFocus (false);
    return attach (std::move (button));
}

//==============================================================================
CorvComponent::CloseButton::CloseButton (juce::Colour hoverColourToUse)
    : juce::Button ("CloseButton"),
      hoverColour (hoverColourToUse)
{
    setName ("Close");
}

void CorvComponent::CloseButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    if (isButtonDown)
        g.setColour (juce::Colours::lightgrey);
    else if (isMouseOverButton)
        g.setColour (hoverColour);
    else
        g.setColour (juce::Colours::grey);

    paintCross (g, getWidth(), getHeight());
}

void CorvComponent::CloseButton::paintCross (juce::Graphics& g, int w, int h)
{
    const int q = w / 4;
    const auto thickness = (float) (w / 12);

    g.drawEllipse (juce::Rectangle<int> (closeButtonCircleInset, closeButtonCircleInset, w - 2 * closeButtonCircleInset,
                                         h - 2 * closeButtonCircleInset)
                       .toFloat(),
                   closeButtonCircleThickness);
    g.drawLine ((float) q, (float) q, (float) (w - q), (float) (h - q), thickness);
    g.drawLine ((float) (w - q), (float) q, (float) q, (float) (h - q), thickness);
}
