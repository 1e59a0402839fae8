// The editor registry: a kind's row builds its editor from the context and the module, a kind
// without a row (and the program's table, which has none yet) answers null, and a later row or an
// empty maker replaces the earlier one.

#include "ui/bridge/EditorRegistry.h"

#include "midimachines/MidiProcessor.h"
#include "support/UiContextFixture.h"

#include <gtest/gtest.h>

namespace
{
/** An editor that remembers what it was made from. */
class FakeEditor : public juce::Component
{
public:
    FakeEditor (UiContext& contextUsed, VSTHostProcessor& moduleShown)
        : context (contextUsed),
          module (moduleShown)
    {
    }

    UiContext& context;
    VSTHostProcessor& module;
};

std::unique_ptr<juce::Component> makeFakeEditor (UiContext& context, VSTHostProcessor& module)
{
    return std::make_unique<FakeEditor> (context, module);
}
} // namespace

class EditorRegistryTest : public fixtures::UiContextFixture
{
protected:
    EditorRegistry registry;
    MidiProcessor::Ptr sustain { new MidiProcessor (EditorKind::sustain) };
    MidiProcessor::Ptr tuner { new MidiProcessor (EditorKind::polyTuner) };
};

TEST_F (EditorRegistryTest, ARegisteredKindBuildsItsEditorFromTheContextAndTheModule)
{
    registry.add (EditorKind::sustain, makeFakeEditor);
    ASSERT_NE (registry.find (EditorKind::sustain), nullptr);

    auto editor = registry.makeEditor (context, *sustain);
    auto* fake = dynamic_cast<FakeEditor*> (editor.get());
    ASSERT_NE (fake, nullptr);
    EXPECT_EQ (&fake->context, &context);
    EXPECT_EQ (&fake->module, sustain.get());

    auto direct = (*registry.find (EditorKind::sustain)) (context, *tuner);
    ASSERT_NE (dynamic_cast<FakeEditor*> (direct.get()), nullptr) << "the maker itself, as found";
}

TEST_F (EditorRegistryTest, AKindWithoutARowAnswersNull)
{
    registry.add (EditorKind::sustain, makeFakeEditor);

    EXPECT_EQ (registry.find (EditorKind::polyTuner), nullptr);
    EXPECT_EQ (registry.find (EditorKind::unassigned), nullptr);
    EXPECT_EQ (registry.find (static_cast<EditorKind> (numEditorKinds)), nullptr) << "no kind of the table";
    EXPECT_EQ (registry.makeEditor (context, *tuner), nullptr);
}

TEST_F (EditorRegistryTest, ALaterRowReplacesAnEarlierOneAndAnEmptyMakerRemovesIt)
{
    registry.add (EditorKind::sustain, makeFakeEditor);
    registry.add (EditorKind::sustain, [] (UiContext&, VSTHostProcessor&) {
        auto editor = std::make_unique<juce::Component>();
        editor->setName ("second");
        return editor;
    });
    EXPECT_EQ (registry.makeEditor (context, *sustain)->getName(), "second");

    registry.add (EditorKind::sustain, {});
    EXPECT_EQ (registry.find (EditorKind::sustain), nullptr);
}

TEST_F (EditorRegistryTest, TheProgramsTableHasNoEditorYet)
{
    for (int code = 0; code < numEditorKinds; ++code)
        EXPECT_EQ (EditorRegistry::program().find (static_cast<EditorKind> (code)), nullptr) << code;
}
