// The keyboard display: its lowest key from the tuning's lowest open string (with the offset, as
// 8 bits; 127 without strings), key widths and bounds for a tall and a low panel, its width.

#include "ui/editors/KeyboardVisualization.h"
#include "model/RackSlot.h"

#include "support/UiContextFixture.h"
#include "ui/editors/ToolDisplayFixtures.h"
#include "ui/toolkit/CorvMidiKeyboardComponent.h"

#include <gtest/gtest.h>

// Checks the keyboard display through editors built on a rack module, with the unit fixed at 25
// pixels so that heights convert to units. One test gives tunings to the fake player and reads
// back the lowest visible key; the other resizes an editor and reads the keyboard's key width and
// bounds. SetUp() fills the palette and puts the module in the tool slot before makeEditor() is
// called.
class KeyboardVisualizationTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        style.setUnitSize (25);
        fakes.rack.put (slotIndex (RackSlot::tool), module);
    }

    std::unique_ptr<KeyboardVisualization> makeEditor()
    {
        return fixtures::makeToolDisplay<KeyboardVisualization> (context, main, 3, *module);
    }

    VSTHostProcessor::Ptr module { new fixtures::NamedModule ("Keyboard", EditorKind::keyboard, {}) };
    fixtures::RecordingMainWindow main { style };
};

TEST_F (KeyboardVisualizationTest, TheLowestKeyIsTheLowestOpenStringWithTheOffset)
{
    // The offset is added to each string before the lowest is picked: in the fourth case 250 + 10
    // = 260 keeps 4 in 8 bits, which is below 60 + 10 = 70.
    const struct
    {
        Tuning tuning;
        float lowest;
        const char* what;
    } cases[] = {
        { { 4, { 28, 33, 38, 43 }, 0 }, 28.0f, "four strings" },
        { { 4, { 43, 38, 33, 28 }, 2 }, 30.0f, "the lowest string anywhere, offset 2" },
        { { 0, { 28, 33, 38, 43 }, 0 }, 127.0f, "no strings: 255, held to the note range" },
        { { 2, { 250, 60 }, 10 }, 4.0f, "250 + 10 wraps to 4" },
        { Tuning::guitar(), 40.0f, "standard guitar" },
    };

    for (const auto& c : cases)
    {
        fakes.player.tuning = c.tuning;
        EXPECT_EQ (makeEditor()->getKeyboard().getLowestVisibleKey(), c.lowest) << c.what;
    }
}

TEST_F (KeyboardVisualizationTest, TallAndLowPanelsSetTheKeyWidthAndTheKeyboardsBounds)
{
    // The layout switches somewhere between 2.48 and 2.52 units. A tall panel leaves 35 pixels
    // above the keyboard, 4 below and 2 at each side, so a height of 300 gives 300 - 35 - 4 = 261;
    // a low one gives the keyboard its full height.
    const struct
    {
        int width, height;
        float keyWidth;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { 200, 300, 15.0f, { 2, 35, 196, 261 } },
        { 200, 60, 8.0f, { 50, 0, 120, 60 } },
        { 200, 63, 15.0f, { 2, 35, 196, 24 } }, // 2.52 units
        { 200, 62, 8.0f, { 50, 0, 120, 62 } },  // 2.48 units
    };

    for (const auto& c : cases)
    {
        auto editor = makeEditor();
        editor->setSize (c.width, c.height);
        auto& keyboard = editor->getKeyboard();
        EXPECT_EQ (editor->getName(), "Keyboard");
        EXPECT_EQ (keyboard.getOrientation(), CorvMidiKeyboardComponent::Orientation::verticalFacingRight);
        EXPECT_EQ (keyboard.getKeyWidth(), c.keyWidth) << c.height;
        EXPECT_EQ (keyboard.getBounds(), c.bounds) << c.height;
        EXPECT_EQ (keyboard.getKeyBounds (64).getHeight(), (int) c.keyWidth) << "a white key";
        EXPECT_EQ (editor->getPreferredWidth (c.height), 75);
    }

    auto editor = makeEditor();
    editor->setSize (200, 300);
    fixtures::snapshotOn (*editor, juce::Colours::black, "keyboard-display-tall");
}
