/*
 * Gives machine editors their common parts: factories for labels and knobs, setters that display a
 * value and readers that turn a control's state into a whole number or an id. A choice in the mode
 * list is passed to writeMode() and followed by refresh(), while other lists go to the base
 * editor. Knobs and labels are set without notification, so displaying a value is not taken for a
 * user's edit.
 */
#include "ui/editors/MachineEditorComponent.h"

#include "ui/toolkit/UiStyle.h"

#include <cmath>

// The suffixes keep component ids apart: for the caption "Rate" they are "Rate", "Rate knob" and
// "Rate value".
const juce::String MachineEditorComponent::knobIdSuffix { " knob" };
const juce::String MachineEditorComponent::valueIdSuffix { " value" };
const juce::String MachineEditorComponent::pedalId { "pedal" };

void MachineEditorComponent::listChanged (CorvList& list)
{
    if (&list != getModeList())
    {
        ProcessorEditor::listChanged (list);
        return;
    }

    if (! isMachinePresent())
        return;

    if (const auto id = selectedId (list))
        writeMode (*id);

    // Runs even when no valid item was selected and so no mode was written.
    refresh();
}

std::unique_ptr<juce::Label> MachineEditorComponent::makeCaption (const juce::String& caption, bool centred)
{
    return makeLabel (caption, caption, centred);
}

std::unique_ptr<juce::Label> MachineEditorComponent::makeValueLabel (const juce::String& caption,
                                                                     const juce::String& text, bool centred)
{
    return makeLabel (caption + valueIdSuffix, text, centred);
}

std::unique_ptr<juce::Label> MachineEditorComponent::makeLabel (const juce::String& id, const juce::String& text,
                                                                bool centred)
{
    auto label = addLabel (text, {}, labelFontName);
    label->setComponentID (id);

    if (centred)
        label->setJustificationType (juce::Justification::centred);

    addAndMakeVisible (*label);
    return label;
}

std::unique_ptr<juce::Slider> MachineEditorComponent::makeKnob (const juce::String& caption,
                                                                const juce::String& tooltip, juce::Range<int> range)
{
    auto knob = addKnob (this, tooltip);
    knob->setRange (range.getStart(), range.getEnd(), 1.0);
    knob->setComponentID (caption + knobIdSuffix);
    addAndMakeVisible (*knob);
    return knob;
}

// Stores only a pointer: the caller owns the pedal and must keep it alive while update() can be
// called.
void MachineEditorComponent::addPedal (MachinePedalComponent& pedalToAdd)
{
    pedal = &pedalToAdd;
    pedal->setComponentID (pedalId);
    addAndMakeVisible (*pedal);
}

void MachineEditorComponent::update()
{
    if (pedal != nullptr)
        pedal->update();
}

void MachineEditorComponent::show (juce::Slider& knob, int value)
{
    knob.setValue (value, juce::dontSendNotification);
}

void MachineEditorComponent::show (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
}

// Selects the first item with this id; an id not in the list leaves the selection unchanged.
void MachineEditorComponent::show (CorvList& list, int id)
{
    for (int i = 0; i < list.getNumItems(); ++i)
    {
        if (list.getItem (i).id == id)
        {
            list.setSelectedIndex (i, false);
            return;
        }
    }
}

int MachineEditorComponent::wholeValue (const juce::Slider& knob)
{
    // Rounds halves upwards: 2.5 gives 3 and -2.5 gives -2. A bare cast would turn -2.6 into -2
    // instead of -3.
    return (int) std::floor (knob.getValue() + 0.5);
}

std::optional<int> MachineEditorComponent::selectedId (const CorvList& list)
{
    const int index = list.getSelectedIndex();

    if (index < 0 || index >= list.getNumItems())
        return std::nullopt;

    return list.getItem (index).id;
}

juce::String MachineEditorComponent::signedText (int value)
{
    // Zero gets no sign: 3 gives "+3", 0 gives "0".
    return value > 0 ? "+" + juce::String (value) : juce::String (value);
}

void MachineEditorComponent::place (std::initializer_list<Placement> placements)
{
    for (const auto& p : placements)
        p.control->setBounds (p.bounds);
}
