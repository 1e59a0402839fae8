/*
 * Connects three knobs to the velocity controls and keeps the graph and the warning icon beside
 * them. A knob the user turns goes through sliderValueChanged into the control binding, after
 * which the graph prepares its response again. In the other direction, showControls reads all
 * three controls back, and controlApplied moves a single knob from a normalised value. Both set
 * the knobs without notification, so neither path runs back into sliderValueChanged.
 */
#include "ui/main/MIDIVelocityComponent.h"

#include "ui/main/VelocityGraph.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/UiStyle.h"

#include <cmath>

namespace
{
// Gain and tone are shown as a hundred times the control's value, so a control at 0.75 puts its
// knob at 75. The curve is not scaled this way.
constexpr double percent = 100.0;
} // namespace

MIDIVelocityComponent::MIDIVelocityComponent (MainWindow& mainToUse, const UiContext& contextToUse)
    : SectionComponent (contextToUse.getStyle(), contextToUse.getStyle().palette[(size_t) UiStyle::baseColourIndex],
                        "MIDI Velocity", juce::Colours::black, sectionHeaderFactor),
      main (mainToUse),
      context (contextToUse)
{
    gainKnob = addLabelledKnob ("Gain",
                                "Apply MIDI velocity gain to all notes. It's similar to your guitar's volume knob, but "
                                "in the MIDI domain.",
                                gainLabel);
    toneKnob = addLabelledKnob ("Tone",
                                "Apply MIDI velocity gain to high or low notes. It's similar to your guitar's tone "
                                "knob, but in the MIDI domain.",
                                toneLabel);
    curveKnob = addLabelledKnob ("Curve",
                                 "Velocity Dynamics. Use Velocity Gain first. A hard curve will make soft picks "
                                 "harder. A soft curve will make hard picks softer.",
                                 curveLabel);
    // Must come before showControls, because a JUCE slider clamps each value it is given to its
    // current range.
    curveKnob->setRange (curveMinimum, curveMaximum, curveStep);

    graph = own (std::make_unique<VelocityGraph> (main, context));
    addAndMakeVisible (graph);

    warning = own (addImage (getStyle().loadImage ("Warning"),
                             "A hard curve reduce your dynamical range and expressivity and also amplify spurious "
                             "hits. Always, use good velocity sensitive virtual instruments."));
    addAndMakeVisible (warning);

    // Comes last because it dereferences the knobs, the warning and the graph.
    showControls();
}

MIDIVelocityComponent::~MIDIVelocityComponent() = default;

// Returns the knob and hands the label back through labelOut, so one call fills both members of a
// column.
juce::Slider* MIDIVelocityComponent::addLabelledKnob (const juce::String& label, const juce::String& tooltip,
                                                      juce::Label*& labelOut)
{
    labelOut = own (addLabel (label, {}));
    labelOut->setJustificationType (juce::Justification::centredTop);
    addAndMakeVisible (labelOut);
    auto* knob = own (addKnob (this, tooltip));
    addAndMakeVisible (knob);
    return knob;
}

void MIDIVelocityComponent::showControls()
{
    gainKnob->setValue (controls.getValue (Controls::velocityGain) * percent, juce::dontSendNotification);
    toneKnob->setValue (controls.getValue (Controls::velocityTone) * percent, juce::dontSendNotification);
    curveKnob->setValue (controls.getValue (Controls::velocityCurve), juce::dontSendNotification);
    // Tests the control's value, not the knob's position. With steps of 0.25, a curve of 1.5 stays
    // below the limit of 1.67, while 1.75 and 2 show the icon.
    warning->setVisible (controls.getValue (Controls::velocityCurve) >= hardCurve);
    graph->prepareResponse();
}

void MIDIVelocityComponent::refreshSection (bool)
{
    showControls();
}

void MIDIVelocityComponent::resized()
{
    SectionComponent::resized();

    const int u = main.getRowHeight();
    const int c = u / 6;
    const int edge = (int) std::floor (1.6 * c + 0.5);
    const int graphX = u + u / 12;
    graph->setBounds (graphX, edge, getWidth() - graphX - edge, (int) (1.4 * u));

    // With u = 30 and a width of 350, c is 5 and edge is 8, so the graph ends at 50 and the labels
    // start at y1 = 60. Each column is a = 100 wide, starting at x = 35, 135 and 235. The knobs
    // start at y2 = 84, overlapping the bottom 6 pixels of their 30 pixel labels.
    const int y1 = graph->getBottom() + 2 * c;
    const int a = (getWidth() - u - 4 * c) / 3;
    const int x0 = u + c;
    const int y2 = (int) (0.8 * u + y1);
    int x = x0;

    for (auto [label, knob] :
         { std::pair { gainLabel, gainKnob }, std::pair { toneLabel, toneKnob }, std::pair { curveLabel, curveKnob } })
    {
        label->setBounds (x, y1, a, u);
        knob->setBounds (x, y2, a, (int) (1.5 * u));
        x += a;
    }

    // Placed after the loop because it takes the top left corner of the curve knob's new bounds.
    warning->setBounds (curveKnob->getX(), curveKnob->getY(), u, u);
}

void MIDIVelocityComponent::addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds)
{
    if (helpOwner != nullptr)
        helpOwner->addHelpArea (helpPage, pageIds, this);
}

void MIDIVelocityComponent::update()
{
    // Repaints only when takeFrame returns true, so the other periodic updates cost no painting.
    if (graph->takeFrame())
        graph->repaint();
}

// The value is applied first, since showControls reads it back from the controls. Any other slider
// returns before the graph is touched.
void MIDIVelocityComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == toneKnob)
        controls.apply (Controls::velocityTone, toneKnob->getValue() / percent);
    else if (slider == gainKnob)
        controls.apply (Controls::velocityGain, gainKnob->getValue() / percent);
    else if (slider == curveKnob)
        controls.apply (Controls::velocityCurve, curveKnob->getValue());
    else
        return;

    // Only the curve decides whether the warning shows, so only it needs the full showControls,
    // which prepares the graph's response as well.
    if (slider == curveKnob)
        showControls();
    else
        graph->prepareResponse();
}

void MIDIVelocityComponent::controlApplied (int id, float normalisedValue)
{
    // Here the curve arrives as 0 to 1 and is stretched over the knob's range: 0 gives -2, 0.5
    // gives 0 and 1 gives 2.
    if (id == Controls::velocityCurve)
        curveKnob->setValue (4.0 * normalisedValue - 2.0, juce::dontSendNotification);
    else if (id == Controls::velocityTone)
        toneKnob->setValue (normalisedValue * percent, juce::dontSendNotification);
    else if (id == Controls::velocityGain)
        gainKnob->setValue (normalisedValue * percent, juce::dontSendNotification);
}
