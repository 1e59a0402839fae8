// The pad synthesiser's editor: built by the program's table for code 8, "Oscillator" over the
// parameter grid at the unit size, square, and its unseen parts: selectors that change nothing,
// the harmonics knob's squared write, the hidden waveform view that reads nothing, and the
// envelope editor writing the sweep shape through the synthesiser's own setter.

#include "ui/editors/Nimbrello2Editor.h"

#include "instruments/pad/Nimbrello2Synth.h"
#include "support/UiContextFixture.h"
#include "ui/editors/EnvelopeEditor.h"
#include "ui/editors/ModuleEditorFactory.h"
#include "ui/editors/OscillatorComponent.h"
#include "ui/editors/VSTEditorViewport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;

constexpr int padSlot = 7;

/** The pad synthesiser, recording its parameter writes and sample reads. */
class RecordingPad : public Nimbrello2Synth
{
public:
    void setParameter (int index, double value) override
    {
        writes.emplace_back (index, value);
        Nimbrello2Synth::setParameter (index, value);
    }

    bool readSamples (float* destination, int count) override
    {
        ++reads;
        for (int i = 0; i < count; ++i)
            destination[i] = 0.5f;
        return true;
    }

    std::vector<std::pair<int, double>> writes;
    int reads = 0;
};

class Nimbrello2EditorTest : public fixtures::UiContextFixture
{
protected:
    Nimbrello2EditorTest() { fakes.rack.put (padSlot, pad); }

    juce::MemoryBlock stateOf() const
    {
        juce::MemoryBlock state;
        pad->getState (state);
        return state;
    }

    juce::ReferenceCountedObjectPtr<RecordingPad> pad { new RecordingPad() };
    fixtures::RecordingMainWindow main { style };
};
} // namespace

TEST_F (Nimbrello2EditorTest, TheTableBuildsItAndItShowsTheOscillatorSelectorOverTheGrid)
{
    ASSERT_EQ (style.unitSize, 25);
    auto built = makeModuleEditor (context, main, padSlot, EditorRegistry::program());
    auto* editor = dynamic_cast<Nimbrello2Editor*> (built.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Nimbrello");
    EXPECT_EQ (editor->getSynth(), pad.get());
    EXPECT_EQ (editor->getPreferredWidth (300), 300);
    EXPECT_EQ (editor->getPreferredWidth (180), 180);

    editor->setSize (300, 300);
    EXPECT_EQ (editor->getOscillatorList()->getBounds(), Rect (4, 50, 292, 25));
    EXPECT_EQ (editor->getOscillatorList()->getName(), "Oscillator");
    EXPECT_EQ (editor->getOscillatorList()->getTooltip(), "Oscillator");
    ASSERT_NE (editor->getViewport(), nullptr);
    EXPECT_EQ (editor->getViewport()->getBounds(), Rect (0, 75, 300, 175));
    EXPECT_GT (editor->getViewport()->getNumSections(), 0);
    EXPECT_EQ (editor->getOscillatorView()->getBounds(), Rect (0, 0, 300, 300));
    EXPECT_FALSE (editor->getOscillatorView()->isVisible());

    // The parts without an area.
    for (juce::Component* unplaced :
         { (juce::Component*) editor->getSampleBankList(), (juce::Component*) editor->getFilterList(),
           (juce::Component*) editor->getHarmonicsKnob(), (juce::Component*) editor->getEnvelopeEditor() })
    {
        ASSERT_NE (unplaced, nullptr);
        EXPECT_TRUE (unplaced->getBounds().isEmpty()) << unplaced->getName();
    }

    const struct
    {
        CorvList* list;
        const char* name;
        juce::StringArray items;
    } selectors[] = {
        { editor->getSampleBankList(), "SampleBank", { "asf1", "asf2" } },
        { editor->getOscillatorList(), "Oscillator", { "Saw", "Square", "Triangle" } },
        { editor->getFilterList(), "Filter", { "Pluck", "Sweep", "Pulse" } },
    };

    for (const auto& s : selectors)
    {
        EXPECT_EQ (s.list->getName(), s.name);
        EXPECT_EQ (s.list->getSelectedIndex(), -1) << s.name;
        EXPECT_EQ (s.list->getDisplayedText(), s.name) << "until a choice, the face says what it chooses";
        ASSERT_EQ (s.list->getNumItems(), s.items.size()) << s.name;
        for (int i = 0; i < s.items.size(); ++i)
        {
            EXPECT_EQ (s.list->getItem (i).name, s.items[i]);
            EXPECT_EQ (s.list->getItem (i).id, i + 1);
        }
    }

    const auto picture = fixtures::snapshotOn (*editor, juce::Colours::black, "pad-synth-editor-300x300");
    // The selector's plain face, and the grid's dark sections below it: neither is the ground.
    EXPECT_GT (fixtures::countPixelsOtherThan (picture, { 4, 50, 292, 25 }, juce::Colours::black), 292 * 25 / 2);
    EXPECT_GT (fixtures::countPixelsOtherThan (picture, { 0, 75, 300, 175 }, juce::Colours::black), 300 * 175 / 4);
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 255, 300, 45 }, juce::Colours::black)) << "nothing below the grid";
    EXPECT_GT (fixtures::countPixels (picture, { 4, 50, 292, 25 }, juce::Colour (0xffdddddd)), 20)
        << "the face's label \"Oscillator\"";

    editor->getOscillatorList()->setSelectedIndex (1, true);
    EXPECT_EQ (editor->getOscillatorList()->getDisplayedText(), "Square") << "then the choice";

    // The panel is rebuilt (after the plug-in page, a patch's refresh): the new editor shows the
    // choice, not the selector's name.
    built.reset();
    Nimbrello2Editor rebuilt (context, main, padSlot);
    EXPECT_EQ (rebuilt.getOscillatorList()->getDisplayedText(), "Square");
    EXPECT_EQ (rebuilt.getOscillatorList()->getSelectedIndex(), 1);
}

TEST_F (Nimbrello2EditorTest, TheSelectorsChangeNothingAndTheHarmonicsKnobWritesItsSquare)
{
    Nimbrello2Editor editor (context, main, padSlot);
    editor.setSize (300, 300);
    EXPECT_EQ (editor.getHarmonicsKnob()->getValue(), 0.0);
    EXPECT_EQ (editor.getHarmonicsKnob()->getTooltip(), "Set number of harmonics.");
    EXPECT_TRUE (pad->writes.empty()) << "building writes nothing";

    const auto before = stateOf();
    const auto shapeBefore = pad->getSweepShape().points;

    for (auto* list : { editor.getOscillatorList(), editor.getSampleBankList(), editor.getFilterList() })
        for (int i = 0; i < list->getNumItems(); ++i)
            list->setSelectedIndex (i, true);

    EXPECT_TRUE (pad->writes.empty());
    EXPECT_EQ (stateOf(), before);
    ASSERT_EQ (pad->getSweepShape().points.size(), shapeBefore.size());
    for (size_t i = 0; i < shapeBefore.size(); ++i)
        EXPECT_EQ (pad->getSweepShape().points[i].level, shapeBefore[i].level);

    const struct
    {
        double knob;
        double written;
    } turns[] = { { 0.5, 0.25 }, { 1.0, 1.0 }, { 0.1, 0.01 } };

    for (const auto& t : turns)
    {
        pad->writes.clear();
        editor.getHarmonicsKnob()->setValue (t.knob, juce::sendNotificationSync);
        ASSERT_EQ (pad->writes.size(), 1u) << t.knob;
        EXPECT_EQ (pad->writes[0].first, 0);
        EXPECT_NEAR (pad->writes[0].second, t.written, 1e-12);
    }
}

TEST_F (Nimbrello2EditorTest, TheHiddenWaveformViewNeverReadsTheSynthesiser)
{
    Nimbrello2Editor editor (context, main, padSlot);
    editor.setSize (300, 300);
    auto& view = *editor.getOscillatorView();

    for (int i = 0; i < 3; ++i)
        view.poll();
    EXPECT_EQ (pad->reads, 0);
    EXPECT_EQ (view.getSamples()[0], 0.0f);
    EXPECT_FALSE (view.isPolling()) << "no timer for a hidden view";

    // Shown, each poll reads 512 samples afresh.
    view.setVisible (true);
    EXPECT_TRUE (view.isPolling());
    view.poll();
    EXPECT_EQ (pad->reads, 1);
    EXPECT_EQ (view.getSamples()[511], 0.5f);

    view.setVisible (false);
    EXPECT_FALSE (view.isPolling()) << "hidden again";
}

TEST_F (Nimbrello2EditorTest, TheWaveformViewDrawsItsSamplesAroundTheCentreLine)
{
    OscillatorComponent view (pad.get());
    view.setSize (600, 105);
    view.setVisible (true);
    view.poll();

    // Samples of 0.5 lie 105 / 2.1 / 2 = 25 pixels below the centre line at 52.
    const auto picture = fixtures::snapshot (view, "oscillator-view-600x105");
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 52, 600, 1 }, juce::Colour (OscillatorComponent::centreLineColour)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 77, 512, 1 }, juce::Colour (OscillatorComponent::sampleColour)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 512, 77, 88, 1 }, juce::Colours::black)) << "512 samples only";
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 600, 52 }, juce::Colours::black));
}

TEST_F (Nimbrello2EditorTest, TheEnvelopeEditorWritesTheSweepShapeThroughTheSynthesiser)
{
    Nimbrello2Editor editor (context, main, padSlot);
    auto& envelope = *editor.getEnvelopeEditor();
    envelope.setSize (200, 100);

    // The sweep shape's eight points end every eighth of a second: 25 pixels apart.
    envelope.pointerAt (52);
    ASSERT_EQ (envelope.getSelectedPoint(), 1);
    envelope.releasedAt (75);
    EXPECT_FLOAT_EQ (pad->getSweepShape().points[1].level, -0.5f);
    EXPECT_FLOAT_EQ (pad->getSweepShape().points[0].level, 0.5f) << "the others stay";
}

TEST_F (Nimbrello2EditorTest, AnotherModuleUnderCodeEightGivesAnEditorBoundToNothing)
{
    fakes.rack.put (padSlot, new fixtures::NamedModule ("Pad", EditorKind::padSynth));
    auto editor = makeModuleEditor (context, main, padSlot, EditorRegistry::program());
    auto* pad8 = dynamic_cast<Nimbrello2Editor*> (editor.get());
    ASSERT_NE (pad8, nullptr);
    EXPECT_EQ (pad8->getSynth(), nullptr);
    EXPECT_EQ (pad8->getEnvelopeEditor(), nullptr);
    pad8->setSize (300, 300);
    pad8->getHarmonicsKnob()->setValue (0.5, juce::sendNotificationSync);
    pad8->getOscillatorView()->setVisible (true);
    pad8->getOscillatorView()->poll();
    EXPECT_EQ (pad8->getOscillatorView()->getSamples()[0], 0.0f);
}
