#pragma once

// What the editors of the built-in MIDI machines (bassline, transpose, sustain) share: a mode list
// over the header band's program list, knobs with captions and value labels, and the rule that
// keeps the machine's held notes: the editor fills its widgets without notification, so only a
// user's change of a knob or list reaches the machine, and the machine's settings classes
// (ui/bridge) write a setting only when it differs from the machine's. Each control is given a
// component id (its caption, or the caption and " knob" or " value"), by which the rack's
// checks find it.
//
// Message thread only.

#include "ui/editors/MachinePedalComponent.h"
#include "ui/editors/ProcessorEditor.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

class MachineEditorComponent : public ProcessorEditor,
                               public juce::Slider::Listener
{
public:
    /** Component id suffixes of a caption's knob and value label. */
    static const juce::String knobIdSuffix;
    static const juce::String valueIdSuffix;

    /** Component id of the editor's pedal. */
    static const juce::String pedalId;

    /** A choice in the editor's mode list: with the machine in the slot, writes the chosen item's
        id (nothing for a selection outside the items), then shows the settings again; other lists
        as ProcessorEditor. */
    void listChanged (CorvList& list) override;

    /** Shows the machine's settings without notifying any widget. */
    virtual void refresh() = 0;

    /** Passes the update on to the pedal, when the editor has one. */
    void update() override;

protected:
    using ProcessorEditor::ProcessorEditor;

    /** The list that chooses the machine's mode or type. */
    virtual CorvList* getModeList() const = 0;

    virtual bool isMachinePresent() const = 0;

    /** Writes the mode of the chosen item's id into the machine. */
    virtual void writeMode (int id) = 0;

    /** A label without tooltip (CorvComponent::addLabel), centred when asked; its component id is
        the caption (with valueIdSuffix for a value label). */
    std::unique_ptr<juce::Label> makeCaption (const juce::String& caption, bool centred);
    std::unique_ptr<juce::Label> makeValueLabel (const juce::String& caption, const juce::String& text, bool centred);

    /** A knob (CorvComponent::addKnob) with this editor listening, the range in steps of 1 and
        the component id caption + knobIdSuffix. */
    std::unique_ptr<juce::Slider> makeKnob (const juce::String& caption, const juce::String& tooltip,
                                            juce::Range<int> range);

    /** Adds the pedal as a visible child with its component id; the pedal must outlive the
        editor's updates (a member of the editor). */
    void addPedal (MachinePedalComponent& pedal);

    /** Shows the value without notification. */
    static void show (juce::Slider& knob, int value);
    static void show (juce::Label& label, const juce::String& text);

    /** Selects the first item of the id without notification; a missing id selects nothing anew. */
    static void show (CorvList& list, int id);

    /** A knob's value rounded to the nearest whole number. */
    static int wholeValue (const juce::Slider& knob);

    /** The id of the list's selected item; nothing when the selection lies outside the items. */
    static std::optional<int> selectedId (const CorvList& list);

    /** "+3", "-2", "0". */
    static juce::String signedText (int value);

    /** Places each control, in the listed order. */
    struct Placement
    {
        juce::Component* control;
        juce::Rectangle<int> bounds;
    };
    static void place (std::initializer_list<Placement> placements);

private:
    std::unique_ptr<juce::Label> makeLabel (const juce::String& id, const juce::String& text, bool centred);

    MachinePedalComponent* pedal = nullptr;
};
