#include "ui/editors/Nimbrello2Editor.h"

#include "instruments/pad/Nimbrello2Synth.h"
#include "ui/editors/EnvelopeEditor.h"
#include "ui/editors/OscillatorComponent.h"
#include "ui/editors/VSTEditorViewport.h"
#include "ui/toolkit/MainWindow.h"

const juce::String Nimbrello2Editor::editorName { Nimbrello2Synth::moduleName };
const juce::String Nimbrello2Editor::sampleBankListName { "SampleBank" };
const juce::String Nimbrello2Editor::oscillatorListName { "Oscillator" };
const juce::String Nimbrello2Editor::filterListName { "Filter" };
const juce::String Nimbrello2Editor::harmonicsTooltip { "Set number of harmonics." };

namespace
{
/** The layout in units, top to bottom. */
constexpr int padOscillatorListTopUnits = 2;
constexpr int padGridTopUnits = 3;
constexpr int padGridUnitsHigh = 7;

/** The harmonics knob's steps over 0 to 1. */
constexpr double padHarmonicsInterval = 0.01;

/** The parameter the harmonics knob writes. */
constexpr int padHarmonicsParameter = 0;
} // namespace

Nimbrello2Editor::Nimbrello2Editor (UiContext& context, MainWindow& main, int slot)
    : ProcessorEditor (context, main, slot)
{
    setName (editorName);

    // The module is held by the base for the editor's whole life.
    auto* module = getProcessor();
    synth = dynamic_cast<Nimbrello2Synth*> (module);

    oscillatorView = std::make_unique<OscillatorComponent> (synth);
    addChildComponent (*oscillatorView);

    if (synth != nullptr)
    {
        auto* pad = synth;
        envelopeEditor = std::make_unique<EnvelopeEditor> (
            context, pad->getSweepShape(), [pad] (int point, float level) { pad->setSweepPointLevel (point, level); });
        addAndMakeVisible (*envelopeEditor);
    }

    sampleBankList = makeList (sampleBankListName, { { "asf1", 1 }, { "asf2", 2 } });
    oscillatorList = makeList (oscillatorListName, { { "Saw", 1 }, { "Square", 2 }, { "Triangle", 3 } });
    filterList = makeList (filterListName, { { "Pluck", 1 }, { "Sweep", 2 }, { "Pulse", 3 } });

    // Until a choice, a selector's face says what it chooses.
    for (auto* list : { sampleBankList.get(), oscillatorList.get(), filterList.get() })
        list->setDisplayedText (list->getName());

    // The oscillator an earlier editor of this synthesiser chose.
    if (synth != nullptr && synth->getShownOscillator() > 0)
        oscillatorList->selectItemWithId (synth->getShownOscillator(), false);

    harmonicsKnob = addKnob (this, harmonicsTooltip);
    harmonicsKnob->setRange (0.0, 1.0, padHarmonicsInterval);
    addAndMakeVisible (*harmonicsKnob);

    if (module != nullptr)
    {
        parameterViewport = std::make_unique<VSTEditorViewport> (main, slot, module);
        parameterViewport->setInterceptsMouseClicks (false, true);
        addAndMakeVisible (*parameterViewport);
    }

    if (synth != nullptr)
        harmonicsKnob->setValue (synth->getParameter (padHarmonicsParameter), juce::dontSendNotification);
}

Nimbrello2Editor::~Nimbrello2Editor()
{
    parameterViewport.reset();
    harmonicsKnob.reset();
    filterList.reset();
    oscillatorList.reset();
    sampleBankList.reset();
    envelopeEditor.reset();
    oscillatorView.reset();
}

void Nimbrello2Editor::resized()
{
    ProcessorEditor::resized();

    const int w = getWidth();
    const int u = getStyle().unitSize;
    const int s = u / bandMarginsPerUnit;

    oscillatorView->setBounds (0, 0, w, getHeight());
    oscillatorList->setBounds (s, padOscillatorListTopUnits * u, w - 2 * s, u);

    if (parameterViewport != nullptr)
        parameterViewport->setBounds (0, padGridTopUnits * u, w, padGridUnitsHigh * u);
}

void Nimbrello2Editor::listChanged (CorvList& list)
{
    if (&list == oscillatorList.get() && synth != nullptr)
    {
        const int index = list.getSelectedIndex();
        synth->setShownOscillator (index >= 0 && index < list.getNumItems() ? list.getItem (index).id : 0);
        return;
    }

    if (&list == sampleBankList.get() || &list == oscillatorList.get() || &list == filterList.get())
        return;

    ProcessorEditor::listChanged (list);
}

void Nimbrello2Editor::sliderValueChanged (juce::Slider* slider)
{
    if (slider != harmonicsKnob.get() || synth == nullptr)
        return;

    const double value = harmonicsKnob->getValue();
    synth->setParameter (padHarmonicsParameter, value * value);
}

void Nimbrello2Editor::update()
{
    if (parameterViewport != nullptr)
        parameterViewport->update();
}
