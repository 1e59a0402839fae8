// The tool slot's displays on the whole plug-in processor, driven block by block as a host drives
// it: each display hears the engine from its construction to its destruction (and nothing after),
// the render thread allocates and frees nothing while a display watches its tool, the waveform
// strip shows the input level of the frames the engine hands over, the monitor lists the MIDI the
// plug-in sent, the tuner turns a dial for a plucked note the recognition tracks, and the
// frequency-response capture silences the output only while a display shows it.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexEngine.h"
#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "support/AllocationGuard.h"
#include "support/GuiEnvironment.h"
#include "support/ListFixtures.h"
#include "support/MessagePump.h"
#include "support/PluckedString.h"
#include "support/PluginHost.h"
#include "support/TemporaryHome.h"
#include "support/UiRig.h"
#include "ui/editors/DeepToneEditor.h"
#include "ui/editors/MidiMonitorVisualization.h"
#include "ui/editors/PolyTuneVisualization.h"
#include "ui/editors/ToolDisplayFixtures.h"
#include "ui/editors/WaveformVisualization.h"

#include <gtest/gtest.h>

namespace
{
constexpr double toolRate = 44100.0;
constexpr int toolBlockSize = 512;

class ToolDisplaysInThePlugin : public GuiTest
{
protected:
    ToolDisplaysInThePlugin()
    {
        host.runStartUp();
        input.setSize (2, toolBlockSize);
    }

    CorvellaInterface& controller() { return host.controller(); }
    TarvexEngine& engine() { return *controller().getEngine(); }

    /** The tool's display as the program's table builds it for the tool slot. */
    std::unique_ptr<Visualization> showTool (const juce::String& name)
    {
        if (controller().loadModuleIntoSlot (slotIndex (RackSlot::tool), name, {}) != "")
            throw std::runtime_error ("no module " + name.toStdString());

        const auto module = context.getRack().getModule (slotIndex (RackSlot::tool));
        auto editor = fixtures::makeToolDisplay<Visualization> (context, main, slotIndex (RackSlot::tool), *module);
        editor->setSize (300, 300);
        editor->setVisible (true);
        return editor;
    }

    /** Prepares the next block's input: a sine of the amplitude and frequency, continuing. */
    void fillSine (float amplitude, double hz)
    {
        for (int i = 0; i < toolBlockSize; ++i, ++sample)
        {
            const auto value =
                amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * sample / toolRate);
            input.setSample (0, i, value);
            input.setSample (1, i, value);
        }
    }

    /** Blocks of a sine, then blocks with a note-on each, whose processing touches no heap; the
        main window's tick after each. */
    void playWithoutHeapTraffic (int warmUpBlocks)
    {
        for (int i = 0; i < warmUpBlocks; ++i)
        {
            fillSine (0.3f, 110.0);
            blockAndTick();
        }

        for (int i = 0; i < 4; ++i)
        {
            fillSine (0.3f, 110.0);
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 50 + i, (juce::uint8) 90), 0);
            EXPECT_NO_HEAP_TRAFFIC (host->processBlock (input, midi));
            context.getSession().update();
        }
    }

    /** Prepares the next block's input from a signal, continuing (silence past its end). */
    void fillFrom (const std::vector<float>& signal)
    {
        for (int i = 0; i < toolBlockSize; ++i, ++sample)
        {
            const float value = sample < (juce::int64) signal.size() ? signal[(size_t) sample] : 0.0f;
            input.setSample (0, i, value);
            input.setSample (1, i, value);
        }
    }

    /** One host block over the prepared input, then the main window's tick (the engine's update). */
    void blockAndTick()
    {
        midi.clear();
        host->processBlock (input, midi);
        context.getSession().update();
    }

    fixtures::TemporaryHome home;
    fixtures::PluginHost host { toolRate, toolBlockSize };
    UiContext context { UiContext::fromController (host.controller()) };
    fixtures::RecordingMainWindow main { context.getStyle() };
    juce::AudioBuffer<float> input;
    juce::MidiBuffer midi;
    juce::int64 sample = 0;
};
} // namespace

TEST_F (ToolDisplaysInThePlugin, EachDisplayHearsTheEngineForItsLifeWhileTheRenderThreadAllocatesNothing)
{
    midi.ensureSize (4096);

    for (const juce::String name : { "Waveform", "Poly Tuner", "MIDI Monitor" })
    {
        const int observersBefore = engine().getObservers().size();
        auto editor = showTool (name);
        EXPECT_TRUE (editor->hearsEngine()) << name;
        EXPECT_EQ (engine().getObservers().size(), observersBefore + 1) << name;

        playWithoutHeapTraffic (8);

        editor.reset();
        EXPECT_EQ (engine().getObservers().size(), observersBefore) << name << " left the engine";
        fillSine (0.3f, 110.0);
        blockAndTick(); // a frame after the display went reaches nobody (an address sanitizer build checks)
    }
}

TEST_F (ToolDisplaysInThePlugin, TheStripShowsTheInputLevelOfTheEnginesFrames)
{
    auto editor = showTool ("Waveform");
    auto& strip = dynamic_cast<WaveformVisualization&> (*editor).getDisplay();

    for (int i = 0; i < 10; ++i)
    {
        input.clear();
        blockAndTick();
    }

    const auto silent = fixtures::snapshot (strip, "waveform-in-plugin-silence");
    EXPECT_EQ (fixtures::countPixelsOtherThan (silent, strip.getLocalBounds(), juce::Colours::transparentBlack), 0);

    for (int i = 0; i < 40; ++i)
    {
        fillSine (0.5f, 110.0);
        blockAndTick();
    }

    const auto playing = fixtures::snapshot (strip, "waveform-in-plugin-sine");
    const juce::Rectangle<int> newest { strip.getWidth() - 20, 0, 20, strip.getHeight() };
    EXPECT_GT (fixtures::countPixelsOtherThan (playing, newest, juce::Colours::transparentBlack), 40)
        << "the newest frames stand at the right edge";
}

TEST_F (ToolDisplaysInThePlugin, TheMonitorListsTheMidiThePluginSent)
{
    auto editor = showTool ("MIDI Monitor");
    auto& monitor = dynamic_cast<MidiMonitorVisualization&> (*editor);

    host.block ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    monitor.getMonitorView().timerCallback();

    // The player sends the note at the velocity its velocity stage gives it.
    auto& list = monitor.getMonitorView();
    ASSERT_GE (list.getMessageCount(), 1);
    const auto newest = list.getLine (0);
    EXPECT_TRUE (newest.startsWith (juce::String (list.getMessageCount()) + "   Note on C3 Velocity ")) << newest;
    EXPECT_TRUE (newest.endsWith (" Channel 1")) << newest;
    EXPECT_TRUE (monitor.getOutputLabel().getText().startsWith ("MIDI messages sent to"))
        << monitor.getOutputLabel().getText();
}

TEST_F (ToolDisplaysInThePlugin, TheTunerTurnsADialForAPluckedNote)
{
    auto editor = showTool ("Poly Tuner");
    auto& tuner = dynamic_cast<PolyTuneVisualization&> (*editor).getTuner();

    std::vector<float> signal ((size_t) (toolRate * 1.5), 0.0f);
    fixtures::addPluckedNote (signal, toolRate, { 45.2, toolBlockSize, -1, -12.0 });

    float firstShown = 0.0f;
    float lastShown = 0.0f;

    while (sample < (juce::int64) signal.size())
    {
        fillFrom (signal);
        blockAndTick();
        tuner.timerCallback();

        for (int s = 0; s < PolyTunerComponent::numStrings; ++s)
            if (const float shown = tuner.getDisplayPitch (s); shown > 0.0f)
            {
                if (firstShown == 0.0f)
                    firstShown = shown;
                lastShown = shown;
            }
    }

    EXPECT_FLOAT_EQ (firstShown, 45.0f) << "a new note starts at its semitone";
    EXPECT_NEAR (lastShown, 45.2f, 0.1f) << "then glides to the measured pitch";
    const auto picture = fixtures::snapshot (tuner, "poly-tuner-in-plugin");
    EXPECT_GT (fixtures::countPixels (picture, tuner.getLocalBounds(), juce::Colour (PolyTunerComponent::faceColour)),
               1000)
        << "a dial";
}

TEST_F (ToolDisplaysInThePlugin, TheOtherDisplaysLeaveTheEngineAndTheRenderThreadAllocatesNothing)
{
    midi.ensureSize (4096);

    for (const juce::String name : { "Chord Wheel", "Oscilloscope", "Keyboard", "Frequency Response" })
    {
        const int observersBefore = engine().getObservers().size();
        auto editor = showTool (name);
        EXPECT_TRUE (editor->hearsEngine()) << name;

        if (auto* deepTone = dynamic_cast<DeepToneEditor*> (editor.get()))
            deepTone->getCaptureButton().triggerClick();
        fixtures::deliverQueuedMessages();

        playWithoutHeapTraffic (4);

        editor.reset();
        EXPECT_EQ (engine().getObservers().size(), observersBefore) << name << " left the engine";
        ASSERT_TRUE (fixtures::pumpMessagesUntil ([this] {
            return controller().getPlayer()->getImpulseProbe() == nullptr;
        })) << name;
    }
}

TEST_F (ToolDisplaysInThePlugin, TheCaptureSilencesTheOutputOnlyWhileADisplayShowsIt)
{
    const auto outputPeak = [this] {
        fillSine (0.5f, 110.0);
        blockAndTick();
        return input.getMagnitude (0, toolBlockSize);
    };

    auto editor = showTool ("Frequency Response");
    auto& deepTone = dynamic_cast<DeepToneEditor&> (*editor);
    deepTone.getCaptureButton().triggerClick();
    fixtures::deliverQueuedMessages();
    ASSERT_NE (controller().getPlayer()->getImpulseProbe(), nullptr);

    for (int i = 0; i < 2 * ImpulseProbe::periodSamples / toolBlockSize + 1; ++i)
        EXPECT_EQ (outputPeak(), 0.0f) << "block " << i;

    deepTone.getResponseView().tick();
    EXPECT_TRUE (deepTone.getResponseView().hasResponse());
    fixtures::snapshot (deepTone.getResponseView(), "deep-tone-in-plugin");

    // The display goes with nothing in its place: the capture ends and the rack is heard again.
    editor.reset();
    ASSERT_TRUE (
        fixtures::pumpMessagesUntil ([this] { return controller().getPlayer()->getImpulseProbe() == nullptr; }));
    EXPECT_FALSE (context.getPlayer().isCapturingResponse());
}
