// The MIDI monitor: its destination line and list in units, the line's text for a muted output, a
// named device and the host, the newest 20 messages numbered and described, newest first, lines
// 12 apart at unit 25, and nothing taken from an empty slot or from another module.

#include "ui/editors/MidiMonitorVisualization.h"
#include "model/RackSlot.h"

#include "midimachines/MidiMonitorProcessor.h"
#include "support/UiContextFixture.h"
#include "ui/editors/ToolDisplayFixtures.h"

#include <gtest/gtest.h>

// Builds the editor over a module in the rack's tool slot. The tests log messages into the module
// and then call the list's timerCallback themselves instead of waiting for its 66 ms timer.
class MidiMonitorVisualizationTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        // Set before an editor is built, as the bounds checked below are those for a unit of 25.
        style.setUnitSize (25);
    }

    // The default argument is evaluated at each call, so every editor made without a module gets a
    // new monitor with no messages. The module must not be null, because it is dereferenced below.
    std::unique_ptr<MidiMonitorVisualization> makeEditor (VSTHostProcessor::Ptr module = new MidiMonitorProcessor())
    {
        // The list looks its module up in the slot, so the module has to be there and not just be
        // handed to the editor.
        fakes.rack.put (slotIndex (RackSlot::tool), module);
        auto editor = fixtures::makeToolDisplay<MidiMonitorVisualization> (context, main, 1, *module);
        editor->setSize (300, 400);
        return editor;
    }

    /** The module logs the messages as the render thread's block would. */
    static void logMessages (MidiMonitorProcessor& monitor, const std::vector<juce::MidiMessage>& messages)
    {
        TarvexFrame frame;
        // All messages share sample position 0, where a MIDI buffer keeps the order of adding; the
        // numbering checked by the tests depends on that.
        for (const auto& message : messages)
            frame.midi.addEvent (message, 0);
        juce::AudioBuffer<float> buffer (2, 64);
        monitor.process (buffer, &frame);
    }

    fixtures::RecordingMainWindow main { style };
};

TEST_F (MidiMonitorVisualizationTest, TheDestinationLineAndTheListAreLaidOutInUnits)
{
    auto editor = makeEditor();
    EXPECT_EQ (editor->getName(), "MIDI Monitor");
    EXPECT_EQ (editor->getSlot(), slotIndex (RackSlot::tool));
    // Across, 4 + 292 + 4 = 300. The line ends at 62, and the list starting at 58 with an inset of
    // 4 puts its first text line at 62 as well.
    EXPECT_EQ (editor->getOutputLabel().getBounds(), juce::Rectangle<int> (4, 37, 292, 25));
    EXPECT_EQ (editor->getMonitorView().getBounds(), juce::Rectangle<int> (4, 58, 292, 342));
    EXPECT_TRUE (editor->getMonitorView().isTimerRunning());
    EXPECT_EQ (editor->getMonitorView().getTimerInterval(), 66);

    for (int i = 0; i < MidiMonitorComponent::ringSize; ++i)
        EXPECT_EQ (editor->getMonitorView().getLineArea (i),
                   juce::Rectangle<float> (4.0f, 4.0f + 12.0f * i, 284.0f, 12.0f))
            << "line " << i;
}

TEST_F (MidiMonitorVisualizationTest, TheLineSaysWhereTheMidiGoes)
{
    using Output = UiContext::Host::MidiOutput;
    // The first two rows show that muting wins, with a named device or without one; the device's
    // name counts just when the output is not muted.
    const struct
    {
        Output output;
        const char* text;
    } cases[] = {
        { { true, "Loop Port", true }, "Warning: MIDI output is muted" },
        { { false, {}, true }, "Warning: MIDI output is muted" },
        { { true, "Loop Port", false }, "MIDI messages sent to \"Loop Port\"" },
        { { false, {}, false }, "MIDI messages sent to host: Test Host" },
    };

    for (const auto& c : cases)
    {
        // Set before the editor is made, and each case makes a new one, so the text is that of a
        // fresh editor.
        fakes.host.midiOutput = c.output;
        EXPECT_EQ (makeEditor()->getOutputLabel().getText(), c.text);
    }
}

TEST_F (MidiMonitorVisualizationTest, TheNewestTwentyMessagesAreListedNewestFirstAndNumbered)
{
    MidiMonitorProcessor::Ptr module = new MidiMonitorProcessor();
    auto editor = makeEditor (module.get());
    auto& list = editor->getMonitorView();

    // Taken before any message arrives: an empty list paints no pixel at all, not even a
    // background.
    const auto empty = fixtures::snapshot (list, "midi-monitor-empty");
    EXPECT_EQ (fixtures::countPixelsOtherThan (empty, list.getLocalBounds(), juce::Colours::transparentBlack), 0);

    // Numbers follow arrival from 1, so the controller, logged second, is number 2 and stands on
    // top.
    logMessages (*module, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                            juce::MidiMessage::controllerEvent (1, 64, 127) });
    list.timerCallback();
    EXPECT_EQ (list.getLine (0), "2   Controller Hold Pedal (on/off): 127 Channel 1");
    EXPECT_EQ (list.getLine (1), "1   Note on C3 Velocity 100 Channel 1");
    EXPECT_EQ (list.getLine (2), "");

    std::vector<juce::MidiMessage> more;
    // Pitches 40 to 62, which brings the total to 25. The list keeps numbers 25 down to 6, so the
    // first two messages and the first three of these notes drop out, although all 23 arrived
    // between two ticks.
    for (int i = 0; i < 23; ++i)
        more.push_back (juce::MidiMessage::noteOn (2, 40 + i, (juce::uint8) 90));
    logMessages (*module, more);
    list.timerCallback();

    EXPECT_EQ (list.getMessageCount(), 25);
    for (int i = 0; i < MidiMonitorComponent::ringSize; ++i)
        EXPECT_TRUE (list.getLine (i).startsWith (juce::String (25 - i) + "   Note on")) << list.getLine (i);
    EXPECT_EQ (list.getLine (0), "25   Note on D3 Velocity 90 Channel 2") << "pitch 62";

    const auto listed = fixtures::snapshot (list, "midi-monitor-25-messages");
    // 4 + 240 + 4 = 248. The last line's text overhangs by 1.75, which the extra 4 covers.
    const int belowDescenders = 4 + 12 * 20 + 4; // the text, 13.75 high, overhangs its 12-high line
    const juce::Rectangle<int> belowLastLine { 0, belowDescenders, list.getWidth(),
                                               list.getHeight() - belowDescenders };
    EXPECT_GT (fixtures::countPixels (listed, { 4, 4, 100, 12 }, juce::Colour (MidiMonitorComponent::lineColour)), 0);
    EXPECT_EQ (fixtures::countPixelsOtherThan (listed, belowLastLine, juce::Colours::transparentBlack), 0)
        << "at most 20 lines";
}

TEST_F (MidiMonitorVisualizationTest, AnotherModuleOrAnEmptySlotGivesNothing)
{
    // This module claims the monitor's editor kind without being a MidiMonitorProcessor, so the
    // list has to go by the module's type.
    auto editor = makeEditor (new fixtures::NamedModule ("Waveform", EditorKind::midiMonitor, {}));
    editor->getMonitorView().timerCallback();
    EXPECT_EQ (editor->getMonitorView().getMessageCount(), 0);

    // Emptied while the editor is still open, so a tick has to cope with a null module.
    fakes.rack.put (slotIndex (RackSlot::tool), nullptr);
    editor->getMonitorView().timerCallback();
    EXPECT_EQ (editor->getMonitorView().getMessageCount(), 0);
}
