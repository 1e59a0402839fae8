// The editor registry: a kind's row builds its editor for a slot from the context and the main
// window, a kind without a row (and the program's table, which has none yet) answers null, and a
// later row or an empty maker replaces the earlier one.

#include "ui/bridge/EditorRegistry.h"

#include "midimachines/MidiProcessor.h"
#include "support/UiContextFixture.h"
#include "ui/editors/ProcessorEditor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
/** An editor that remembers what it was made from. */
class FakeEditor : public ProcessorEditor
{
public:
    FakeEditor (UiContext& contextUsed, MainWindow& mainUsed, int slotShown)
        : ProcessorEditor (contextUsed, mainUsed, slotShown)
    {
    }
};

std::unique_ptr<ProcessorEditor> makeFakeEditor (UiContext& context, MainWindow& main, int slot)
{
    return std::make_unique<FakeEditor> (context, main, slot);
}
} // namespace

class EditorRegistryTest : public fixtures::UiContextFixture
{
protected:
    EditorRegistry registry;
    fixtures::RecordingMainWindow main { style };
    MidiProcessor::Ptr sustain { new MidiProcessor (EditorKind::sustain) };
    MidiProcessor::Ptr tuner { new MidiProcessor (EditorKind::polyTuner) };
};

TEST_F (EditorRegistryTest, ARegisteredKindBuildsItsEditorFromTheContextAndTheModule)
{
    registry.add (EditorKind::sustain, makeFakeEditor);
    ASSERT_NE (registry.find (EditorKind::sustain), nullptr);

    fakes.rack.put (3, sustain);
    auto editor = registry.makeEditor (context, main, 3, *sustain);
    auto* fake = dynamic_cast<FakeEditor*> (editor.get());
    ASSERT_NE (fake, nullptr);
    EXPECT_EQ (&fake->getContext(), &context);
    EXPECT_EQ (&fake->getMainWindow(), &main);
    EXPECT_EQ (fake->getSlot(), 3);
    EXPECT_EQ (fake->getProcessor(), sustain.get());

    auto direct = (*registry.find (EditorKind::sustain)) (context, main, 2);
    ASSERT_NE (dynamic_cast<FakeEditor*> (direct.get()), nullptr) << "the maker itself, as found";
}

TEST_F (EditorRegistryTest, AKindWithoutARowAnswersNull)
{
    registry.add (EditorKind::sustain, makeFakeEditor);

    EXPECT_EQ (registry.find (EditorKind::polyTuner), nullptr);
    EXPECT_EQ (registry.find (EditorKind::unassigned), nullptr);
    EXPECT_EQ (registry.find (static_cast<EditorKind> (numEditorKinds)), nullptr) << "no kind of the table";
    EXPECT_EQ (registry.makeEditor (context, main, 4, *tuner), nullptr);
}

TEST_F (EditorRegistryTest, ALaterRowReplacesAnEarlierOneAndAnEmptyMakerRemovesIt)
{
    registry.add (EditorKind::sustain, makeFakeEditor);
    registry.add (EditorKind::sustain, [] (UiContext& c, MainWindow& m, int slot) {
        std::unique_ptr<ProcessorEditor> editor = std::make_unique<FakeEditor> (c, m, slot);
        editor->setName ("second");
        return editor;
    });
    EXPECT_EQ (registry.makeEditor (context, main, 0, *sustain)->getName(), "second");

    registry.add (EditorKind::sustain, {});
    EXPECT_EQ (registry.find (EditorKind::sustain), nullptr);
}

TEST_F (EditorRegistryTest, TheProgramsTableHasRowsOnlyForTheEditorsBuilt)
{
    const std::set<EditorKind> withRows {
        EditorKind::parameters,     EditorKind::hostedPlugin, EditorKind::sustain,     EditorKind::transposer,
        EditorKind::bassline,       EditorKind::waveform,     EditorKind::polyTuner,   EditorKind::midiMonitor,
        EditorKind::scriptedEffect, EditorKind::cabinet,      EditorKind::reverb,      EditorKind::chordWheel,
        EditorKind::oscilloscope,   EditorKind::keyboard,     EditorKind::spectrogram, EditorKind::frequencyResponse,
        EditorKind::padSynth,       EditorKind::sampler
    };

    for (int code = 0; code < numEditorKinds; ++code)
    {
        const auto kind = static_cast<EditorKind> (code);
        EXPECT_EQ (EditorRegistry::program().find (kind) != nullptr, withRows.count (kind) == 1) << code;
    }
}
