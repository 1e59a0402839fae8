#include "ui/main/RecognitionComponent2.h"

#include "ui/main/ControlPanelSections.h"
#include "ui/main/NoiseGateMeterComponent.h"
#include "ui/main/SectionRowGrid.h"
#include "ui/main/TuningComponent.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/UiStyle.h"

#include <cmath>

namespace
{
const juce::Colour tuningDialogGround { 0xff3c3c3c };
constexpr float tuningDialogHeightFactor = 1.15f;

/** A list without arrows or search that tells the section, made a visible child. */
CorvList* addSectionList (SectionComponent& section, MainWindow& main, CorvListListener& listener,
                          const juce::String& name, const juce::String& tooltip)
{
    auto* list = section.own (std::make_unique<CorvList> (main, name, false, false));
    list->addListener (&listener);
    list->setRepaintsOnMouseActivity (false);
    list->setTooltip (tooltip);
    section.addAndMakeVisible (list);
    return list;
}
} // namespace

RecognitionComponent2::RecognitionComponent2 (MainWindow& mainToUse, const UiContext& contextToUse,
                                              Edition editionToUse)
    : SectionComponent (contextToUse.getStyle(), contextToUse.getStyle().palette[(size_t) UiStyle::baseColourIndex],
                        "Tracking", juce::Colours::black, sectionHeaderFactor),
      main (mainToUse),
      context (contextToUse),
      edition (editionToUse)
{
    const auto instrument = getInstrumentName (edition);

    if (edition == Edition::guitar)
    {
        tuningLabel = own (addLabel ("Tuning", {}));
        addAndMakeVisible (tuningLabel);
        tuningList = addSectionList (*this, main, *this, "Set the tuning of your " + instrument,
                                     "Set the tuning of your " + instrument + ".");
    }

    noiseGateLabel = own (addLabel ("Noise Gate", {}));
    addAndMakeVisible (noiseGateLabel);
    knob = own (addKnob (this, "Filter out background noise when you are not playing by setting this threshold. "
                               "For good velocity sensitive instruments you can set it at 0."));
    addAndMakeVisible (knob);

    typeLabel = own (addLabel ("Type", {}));
    addAndMakeVisible (typeLabel);
    typeList = addSectionList (*this, main, *this, "Select tracking type", "Select tracking type");
    typeList->addItem ("Monophonic", monophonicId);

    if (edition == Edition::guitar)
    {
        typeList->addItem ("Polyphonic", polyphonicId);
        warning = own (addImage (getStyle().loadImage ("Warning"),
                                 "Your noise gate is very high. Maybe there is some electric interference or noisy "
                                 "connection? Also make sure you have a clean dry signal as input."));
        addAndMakeVisible (warning);
    }

    meter = own (std::make_unique<NoiseGateMeterComponent> (getStyle(), context.getPlayer()));
    meter->setTooltip ("Input volume of your " + instrument);
    addAndMakeVisible (meter);

    refresh();
}

RecognitionComponent2::~RecognitionComponent2() = default;

juce::String RecognitionComponent2::describeTuning (const Tuning& tuning)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    juce::StringArray classes;

    for (int i = 0; i < tuning.numStrings(); ++i)
        classes.add (names[tuning.pitches[(size_t) i] % 12]);

    return classes.joinIntoString (" ");
}

void RecognitionComponent2::refresh()
{
    showType();
    knob->setValue (controls.getValue (Controls::noiseGate) * 100.0, juce::dontSendNotification);
    showWarning();

    if (tuningList != nullptr)
        tuningList->setDisplayedText (describeTuning (context.getPlayer().getTuning()));
}

void RecognitionComponent2::showType()
{
    const bool polyphonic = edition == Edition::guitar && controls.getInt (Controls::polyphony) != 1;
    typeList->selectItemWithId (polyphonic ? polyphonicId : monophonicId, false);
}

void RecognitionComponent2::showWarning()
{
    if (warning != nullptr)
        warning->setVisible (controls.getValue (Controls::noiseGate) > warningLevel);
}

void RecognitionComponent2::resized()
{
    SectionComponent::resized();

    const int u = main.getRowHeight();
    const SectionRowGrid grid (u, getWidth());
    const int c = grid.c;
    int y = grid.firstRowY();

    if (tuningList != nullptr)
    {
        tuningLabel->setBounds (grid.label (y));
        tuningList->setBounds (grid.widget (y));
        y += u + c;
    }
    else
    {
        y += c + u / 2;
    }

    typeLabel->setBounds (grid.label (y));
    typeList->setBounds (grid.widget (y));
    y += u + c;

    noiseGateLabel->setBounds (grid.labelX, y + c, getWidth() - 3 * u, u);
    const int knobSide = (int) (1.5 * u);
    const int knobX = (int) (grid.widgetX + grid.widgetWidth / 2 - 0.75 * u);
    knob->setBounds (knobX, noiseGateLabel->getY(), knobSide, knobSide);
    meter->setBounds ((int) (0.8 * getWidth()), noiseGateLabel->getY(), u / 2, (int) (1.4 * u));

    if (warning != nullptr)
        warning->setBounds ((int) (knobX - 1.5 * u), knob->getY() + u / 4, u, u);
}

void RecognitionComponent2::addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds)
{
    if (helpOwner != nullptr)
        helpOwner->addHelpArea (helpPage, pageIds, this);
}

void RecognitionComponent2::update()
{
    meter->update();
}

void RecognitionComponent2::listChanged (CorvList& list)
{
    if (&list != typeList)
        return;

    const int index = list.getSelectedIndex();
    const bool mono = index >= 0 && index < list.getNumItems() && list.getItem (index).id == monophonicId;
    controls.apply (Controls::polyphony, mono ? 1 : polyphonicVoices);
}

void RecognitionComponent2::listClicked (CorvList& list)
{
    if (&list == tuningList)
    {
        main.showDialog ("Set your tuning", std::make_unique<TuningComponent> (main, context), "Close", true,
                         tuningDialogGround, tuningDialogHeightFactor);
    }
    else if (&list == typeList && edition == Edition::bass)
    {
        main.showInfoBox ("Only Monophonic for Bass",
                          "Unlike Corvella, Dunmerro only supports monophonic tracking. We hope to support duo- or "
                          "polyphonic tracking in the future for bass guitars as well.");
    }
}

void RecognitionComponent2::sliderValueChanged (juce::Slider* slider)
{
    if (slider != knob)
        return;

    controls.apply (Controls::noiseGate, knob->getValue() / 100.0);
    showWarning();
}

void RecognitionComponent2::controlApplied (int id, float normalisedValue)
{
    if (id == Controls::noiseGate)
        knob->setValue (normalisedValue * 100.0, juce::dontSendNotification);
    else if (id == Controls::polyphony)
        showType(); // the stored voices: the bass edition's normalised form is always 0
}
