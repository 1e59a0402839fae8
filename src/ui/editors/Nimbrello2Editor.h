#pragma once

// The editor of the pad synthesiser ("Nimbrello", EditorKind::padSynth): the one-line
// "Oscillator" selector two units down, under it the synthesiser's parameter grid
// (VSTEditorViewport) seven units high, and the name and program list of every module editor on
// the header band. It also builds, without giving them an area, the "SampleBank" and "Filter"
// selectors, the harmonics knob (its value squared goes to parameter 0) and the sweep shape's
// EnvelopeEditor, and a hidden OscillatorComponent over the whole editor; none of them is seen.
// A selector's face shows its name until a choice, then the choice. A choice in any of the three
// selectors changes nothing in the sound; the synthesiser keeps the "Oscillator" choice for the
// editors built after this one (a rebuilt panel shows it again).
//
// The synthesiser is the module the editor holds (ProcessorEditor keeps it alive); a slot that
// holds anything else gives an editor with the selectors and nothing bound. The envelope editor
// writes levels only through Nimbrello2Synth::setSweepPointLevel().
//
// Message thread only.

#include "ui/editors/ProcessorEditor.h"

#include <memory>

class EnvelopeEditor;
class Nimbrello2Synth;
class OscillatorComponent;
class VSTEditorViewport;

class Nimbrello2Editor : public ProcessorEditor,
                         public juce::Slider::Listener
{
public:
    static const juce::String editorName;
    static const juce::String sampleBankListName;
    static const juce::String oscillatorListName;
    static const juce::String filterListName;
    static const juce::String harmonicsTooltip;

    /** The editor of the pad synthesiser in the rack slot. The context and the main window must
        outlive it. */
    Nimbrello2Editor (UiContext& context, MainWindow& main, int slot);

    /** Deletes the children in the reverse order of their making. */
    ~Nimbrello2Editor() override;

    /** With u the unit size, s = u/6, w x h the size: the program list on the band, the hidden
        oscillator view over (0, 0, w, h), "Oscillator" at (s, 2u, w - 2s, u) and the grid at
        (0, 3u, w, 7u). The other children keep no area. */
    void resized() override;

    /** The three selectors change nothing in the sound ("Oscillator" tells the synthesiser what
        it shows); other lists as every module editor. */
    void listChanged (CorvList& list) override;

    /** The harmonics knob sets parameter 0 to its value squared; other sliders are ignored. */
    void sliderValueChanged (juce::Slider* slider) override;

    /** Passes the tick on to the grid. */
    void update() override;

    Nimbrello2Synth* getSynth() const noexcept { return synth; }
    OscillatorComponent* getOscillatorView() const noexcept { return oscillatorView.get(); }
    CorvList* getSampleBankList() const noexcept { return sampleBankList.get(); }
    CorvList* getOscillatorList() const noexcept { return oscillatorList.get(); }
    CorvList* getFilterList() const noexcept { return filterList.get(); }
    juce::Slider* getHarmonicsKnob() const noexcept { return harmonicsKnob.get(); }
    EnvelopeEditor* getEnvelopeEditor() const noexcept { return envelopeEditor.get(); }
    VSTEditorViewport* getViewport() const noexcept { return parameterViewport.get(); }

private:
    Nimbrello2Synth* synth = nullptr;
    std::unique_ptr<OscillatorComponent> oscillatorView;
    std::unique_ptr<EnvelopeEditor> envelopeEditor;
    std::unique_ptr<CorvList> sampleBankList, oscillatorList, filterList;
    std::unique_ptr<juce::Slider> harmonicsKnob;
    std::unique_ptr<VSTEditorViewport> parameterViewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Nimbrello2Editor)
};
