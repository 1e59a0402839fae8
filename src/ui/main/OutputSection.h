#pragma once

// What the control panel's output sections (instrument, amp and mixer) share: a section panel in
// the plain header colour on black, its knobs each showing one control on one scale (ControlKnob)
// whether the user, a refresh or an outside change (the host, MIDI learn, a share code) moves it,
// one output meter passed the panel's update, and one help page over the whole section. A section
// adds its rows, lays them out and says how it refreshes.
//
// Message thread only.

#include "ui/bridge/ControlBinding.h"
#include "ui/bridge/UiContext.h"
#include "ui/main/ControlKnob.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/main/OutputMeterComponent.h"
#include "ui/toolkit/SectionComponent.h"

#include <memory>
#include <vector>

class OutputSection : public SectionComponent,
                      public ControlPanelSection,
                      public juce::Slider::Listener
{
public:
    /** Shows the knobs and fills the lists again. */
    virtual void refresh() = 0;

    void refreshSection (bool) override { refresh(); }
    void addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds) override;
    void update() override;
    void sliderValueChanged (juce::Slider* slider) override;

protected:
    /** The context's collaborators outlive the section. */
    OutputSection (const UiContext& context, const juce::String& title, int helpPage);

    /** A visible label of the section. */
    juce::Label* addRowLabel (const juce::String& text, bool centred = false);

    /** A visible knob that shows the control at position = value x scale. */
    juce::Slider* addControlKnob (const juce::String& tooltip, int controlId, double scale);

    /** Makes the meter a visible child of the section, with its tooltip. */
    template <typename Meter>
    Meter* addMeter (const juce::String& tooltip)
    {
        auto* made = own (std::make_unique<Meter> (getStyle(), context.getPlayer()));
        made->setTooltip (tooltip);
        addAndMakeVisible (made);
        meter = made;
        return made;
    }

    /** Moves every knob to its control's stored value, without notification. */
    void showKnobs();

    UiContext context;

private:
    void controlApplied (int id);

    const int helpPage;
    OutputMeterComponent* meter = nullptr;
    std::vector<std::unique_ptr<ControlKnob>> knobs;

    ControlBinding controls { context, [this] (int id, float) { controlApplied (id); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputSection)
};
