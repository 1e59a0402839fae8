/*
 * Carries values both ways between knobs and controls through one binding: a moved knob is applied
 * to its control, and a control the binding reports is shown on the knobs with its id. Subclasses
 * make the knobs and the meter with the add functions; until then the loops find nothing and
 * update() skips the meter.
 */
#include "ui/main/OutputSection.h"

#include "ui/toolkit/UiStyle.h"

OutputSection::OutputSection (const UiContext& contextToUse, const juce::String& title, int page)
    : SectionComponent (contextToUse.getStyle(), contextToUse.getStyle().palette[(size_t) UiStyle::baseColourIndex],
                        title, juce::Colours::black, sectionHeaderFactor),
      context (contextToUse),
      helpPage (page)
{
}

juce::Label* OutputSection::addRowLabel (const juce::String& text, bool centred)
{
    auto* label = own (addLabel (text, {}));

    if (centred)
        label->setJustificationType (juce::Justification::centred);

    addAndMakeVisible (label);
    return label;
}

juce::Slider* OutputSection::addControlKnob (const juce::String& tooltip, int controlId, double scale)
{
    auto* knob = own (addKnob (this, tooltip));
    addAndMakeVisible (knob);
    // The ControlKnob works on the slider that own() took, and sliderValueChanged() finds it again
    // by the slider's address.
    knobs.push_back (std::make_unique<ControlKnob> (*knob, controlId, scale));
    return knob;
}

void OutputSection::showKnobs()
{
    for (const auto& knob : knobs)
        knob->show (controls);
}

void OutputSection::addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds)
{
    if (helpOwner != nullptr)
        helpOwner->addHelpArea (helpPage, pageIds, this);
}

void OutputSection::update()
{
    if (meter != nullptr)
        meter->update();
}

void OutputSection::sliderValueChanged (juce::Slider* slider)
{
    for (const auto& knob : knobs)
        if (&knob->getKnob() == slider)
            knob->apply (controls);
}

void OutputSection::controlApplied (int id)
{
    // The loop goes on after a match, so several knobs may show the same control.
    for (const auto& knob : knobs)
        if (knob->getControlId() == id)
            knob->show (controls);
}
