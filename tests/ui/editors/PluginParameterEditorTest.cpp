// A hosted plug-in without a user interface of its own, shown by its slot's window: the window is
// named after the plug-in and holds the knobs of its parameters in rows, sized to them, and turning
// a knob sets the plug-in's parameter. Without a style to draw them with, no window opens, as
// before. Needs a display; skipped without one.

#include "ui/editors/PluginParameterEditor.h"

#include "engine/PluginManager.h"
#include "support/ParameterModules.h"
#include "support/UiRig.h"
#include "ui/editors/ParameterSlider.h"
#include "ui/editors/VSTEditorViewport.h"
#include "ui/editors/VSTPluginWindow.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

class PluginParameterEditorTest : public fixtures::StyledDisplayTest
{
protected:
    void SetUp() override
    {
        StyledDisplayTest::SetUp();
        style.fillPalette();
    }

    void TearDown() override
    {
        holder.closeEditor();
        fixtures::pumpMessagesFor (20);
    }

    PluginManager holder;
};
} // namespace

TEST_F (PluginParameterEditorTest, TheLayoutPutsTheKnobsInRowsOfTheGivenLength)
{
    const struct
    {
        int parameters, perRow;
        std::vector<int> layout;
    } cases[] = {
        { 0, 8, {} },
        { 3, 8, { 0, 1, 2 } },
        { 10, 4, { 0, 1, 2, 3, -2, 4, 5, 6, 7, -2, 8, 9 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginParameterEditor::makeLayout (c.parameters, c.perRow), c.layout) << c.parameters;
}

TEST_F (PluginParameterEditorTest, AModuleWithoutAnEditorShowsItsKnobsInAWindowNamedAfterIt)
{
    ASSERT_EQ (style.unitSize, 25);
    juce::ReferenceCountedObjectPtr<fixtures::ParameterModule> module (new fixtures::ParameterModule (
        { { "Drive" }, { "Muffle" }, { "Output", Parameterized::valueParameter, 0.5 } }));
    holder.setInstance (module, 0);

    // The program's own factory, without a style, opens no window for it.
    holder.showEditor (&VSTPluginWindow::getFactory());
    EXPECT_EQ (holder.getWindow(), nullptr);

    VSTPluginWindow::Factory factory (&style);
    holder.showEditor (&factory);
    auto* window = dynamic_cast<VSTPluginWindow*> (holder.getWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Generic");
    EXPECT_TRUE (window->isVisible());

    auto* editor = dynamic_cast<PluginParameterEditor*> (window->getContentComponent());
    ASSERT_NE (editor, nullptr);

    // u 25: cells of 75 in one row of three, 4 (u / 6) around the grid and above its row.
    EXPECT_EQ (editor->getBounds().getWidth(), 3 * 75 + 8);
    EXPECT_EQ (editor->getBounds().getHeight(), 8 + 75 + 8);
    auto& grid = editor->getGrid();
    EXPECT_EQ (grid.getBounds(), Rect (4, 4, 225, 83));
    ASSERT_EQ (grid.getNumSections(), 1);
    auto& section = grid.getSection (0);
    EXPECT_EQ (section.getBounds(), Rect (0, 8, 225, 75));
    ASSERT_EQ (section.getNumWidgets(), 3);

    const char* names[] = { "Drive", "Muffle", "Output" };

    for (int i = 0; i < 3; ++i)
    {
        auto* knob = dynamic_cast<ParameterSlider*> (&section.getWidget (i));
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (knob->getNameLabel().getText(), names[i]);
        EXPECT_TRUE (knob->getBounds().getRight() <= grid.getWidth()) << "the row fits the window";
    }

    EXPECT_DOUBLE_EQ (dynamic_cast<ParameterSlider&> (section.getWidget (2)).getKnob().getValue(), 0.5);

    // Turning the second knob sets the plug-in's second parameter.
    dynamic_cast<ParameterSlider&> (section.getWidget (1)).getKnob().setValue (0.75, juce::sendNotificationSync);
    ASSERT_EQ (module->writes.size(), 1u);
    EXPECT_EQ (module->writes[0].first, 1);
    EXPECT_DOUBLE_EQ (module->writes[0].second, 0.75);

    fixtures::snapshotOn (*editor, juce::Colours::black, "plugin-parameter-window");

    // "Show" again brings the same window to the front.
    holder.showEditor (&factory);
    EXPECT_EQ (holder.getWindow(), window);
}

TEST_F (PluginParameterEditorTest, ManyParametersShareTheRowsOfTheLargestWindow)
{
    juce::ReferenceCountedObjectPtr<fixtures::ParameterModule> module (
        new fixtures::ParameterModule (fixtures::numericParameters (100)));
    PluginParameterEditor editor (style, module);
    editor.resized();

    const int cell = 3 * 25;
    EXPECT_EQ (editor.getWidth(), PluginParameterEditor::maxKnobsPerRow * cell + 8);
    EXPECT_EQ (editor.getHeight(), 8 + PluginParameterEditor::maxRows * cell + 5 * (cell / 20) + 8);

    auto& grid = editor.getGrid();
    ASSERT_EQ (grid.getNumSections(), 13);
    int knobs = 0;

    for (int i = 0; i < grid.getNumSections(); ++i)
    {
        knobs += grid.getSection (i).getNumWidgets();
        EXPECT_LE (grid.getSection (i).getBottom(), grid.getHeight()) << "row " << i << " lies in the window";
        EXPECT_LE (grid.getSection (i).getRight(), grid.getWidth()) << i;
    }

    EXPECT_EQ (knobs, 100);
}
