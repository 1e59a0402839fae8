#include "ui/main/MIDIMachineComponent.h"

#include "ui/editors/CorvPluginList.h"
#include "ui/toolkit/MainWindow.h"

#include <cmath>

MIDIMachineComponent::MIDIMachineComponent (MainWindow& main, const UiContext& context)
    : SectionComponent (context.getStyle(), context.getStyle().palette[(size_t) UiStyle::baseColourIndex],
                        "MIDI Machines", juce::Colours::black, sectionHeaderFactor)
{
    for (int machine = 0; machine < numMachines; ++machine)
    {
        auto* label = own (addLabel ("MIDI FX", {}));
        addAndMakeVisible (*label);
        labels[(size_t) machine] = label;

        lists[(size_t) machine] = addPluginList (*this, main, context, "Select MIDI Machine", machine, nullptr, nullptr,
                                                 true, tooltipOf (machine));
    }

    refreshSection (false);
}

MIDIMachineComponent::~MIDIMachineComponent() = default;

juce::String MIDIMachineComponent::tooltipOf (int machine)
{
    const juce::String select ("Select a Midi Machine processor. ");

    if (machine == 0)
        return select + "This will process the midi output of your guitar.";

    return select + "This will process the output of Midi Machine " + juce::String (machine) + ".";
}

void MIDIMachineComponent::refreshSection (bool)
{
    for (auto* list : lists)
        list->refresh();
}

void MIDIMachineComponent::resized()
{
    SectionComponent::resized();

    const int u = getStyle().unitSize;
    const int gap = u / 6;
    const int margin = (int) std::floor (1.6 * gap + 0.5);
    const int labelColumn = juce::roundToInt ((getWidth() - margin) * 0.35);
    const int top = gap + juce::roundToInt (0.6 * gap);

    for (int machine = 0; machine < numMachines; ++machine)
    {
        const int y = top + machine * (u + gap);
        labels[(size_t) machine]->setBounds (u + u / 12, y, labelColumn - u - gap, u);
        lists[(size_t) machine]->setBounds (labelColumn + gap, y, getWidth() - margin - labelColumn - gap, u);
    }
}
