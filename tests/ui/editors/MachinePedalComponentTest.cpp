// The machines' pedal: held, a dark grey rectangle from the top edge; up, a trapezoid a tenth of a
// unit lower, grey at its top shading to dark grey; a click queues the pedal's controller with the
// inverted state; the poll (every 100 ms) repaints when the machine's pedal changed, whether a
// click or a real pedal on the MIDI input changed it; an emptied slot draws the pedal up and sends
// nothing. The three machines' pedals share the cases.

#include "ui/editors/BasslinePedalComponent.h"
#include "ui/editors/PedalComponent.h"
#include "ui/editors/TransposePedalComponent.h"

#include "midimachines/BasslineMidiProcessor.h"
#include "midimachines/SustainMidiProcessor.h"
#include "midimachines/TransposeMidiProcessor.h"
#include "support/MachineRunner.h"
#include "support/UiContextFixture.h"

#include <gtest/gtest.h>

namespace
{
constexpr int pedalSlot = 1;
constexpr int pedalUnit = 24;
constexpr int pedalSize = 72;

/** A machine in the pedal's slot, its pedal moved by controller messages on its MIDI input. */
struct PedalMachine
{
    const char* name;
    std::function<VSTHostProcessor::Ptr()> make;
    std::function<std::unique_ptr<MachinePedalComponent> (UiContext&)> makePedal;
    int controller; // the machine's default pedal controller

    /** Runs a block of the machine with the controller at the value. */
    static void movePedal (VSTHostProcessor& machine, int controller, int value)
    {
        TarvexFrame input;
        input.midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 0);
        juce::AudioBuffer<float> audio;
        machine.process (audio, &input);
    }
};

std::vector<PedalMachine> pedalMachines()
{
    return {
        { "bassline", [] { return VSTHostProcessor::Ptr (new BasslineMidiProcessor()); },
          [] (UiContext& c) { return std::make_unique<BasslinePedalComponent> (c, pedalSlot); }, 64 },
        { "transpose",
          [] {
              auto* machine = new TransposeMidiProcessor();
              machine->setParameter (TransposeMidiProcessor::pedalControllerParameter, 66 / 127.0);
              return VSTHostProcessor::Ptr (machine);
          },
          [] (UiContext& c) { return std::make_unique<TransposePedalComponent> (c, pedalSlot); }, 66 },
        { "sustain", [] { return VSTHostProcessor::Ptr (new SustainMidiProcessor()); },
          [] (UiContext& c) { return std::make_unique<PedalComponent> (c, pedalSlot); }, 64 },
    };
}

const juce::Colour held { MachinePedalComponent::heldColour };
const juce::Colour upTop { MachinePedalComponent::upTopColour };
} // namespace

class MachinePedalComponentTest : public fixtures::UiContextFixture
{
protected:
    MachinePedalComponentTest() { style.setUnitSize (pedalUnit); }

    /** The machine's pedal, 72 pixels square, over a new machine in the pedal's slot. */
    std::unique_ptr<MachinePedalComponent> showPedal (const PedalMachine& m, VSTHostProcessor::Ptr& machine)
    {
        machine = m.make();
        fakes.rack.put (pedalSlot, machine);
        auto pedal = m.makePedal (context);
        pedal->setSize (pedalSize, pedalSize);
        return pedal;
    }
};

TEST_F (MachinePedalComponentTest, HeldIsADarkRectangleFromTheTopUpIsAShadedTrapezoidBelowIt)
{
    for (const auto& m : pedalMachines())
    {
        VSTHostProcessor::Ptr machine;
        auto pedal = showPedal (m, machine);

        const auto up = fixtures::snapshot (*pedal, juce::String ("pedal-up-") + m.name);
        EXPECT_FALSE (pedal->isShownDown()) << m.name;
        // The trapezoid (15, 2.4), (57, 2.4), (54, 72), (18, 72): grey at the top to dark grey at the bottom.
        EXPECT_TRUE (fixtures::pixelIs (up, { 36, 1 }, juce::Colours::transparentBlack)) << m.name;
        EXPECT_TRUE (fixtures::pixelIs (up, { 36, 3 }, upTop.interpolatedWith (held, 0.6f / 69.6f), 2)) << m.name;
        EXPECT_TRUE (fixtures::pixelIs (up, { 36, 36 }, upTop.interpolatedWith (held, 34.1f / 69.6f), 2)) << m.name;
        EXPECT_TRUE (fixtures::pixelIs (up, { 36, 71 }, upTop.interpolatedWith (held, 69.1f / 69.6f), 2)) << m.name;
        EXPECT_TRUE (fixtures::pixelIs (up, { 16, 4 }, upTop, 4)) << m.name << ": the top is wider";
        EXPECT_TRUE (fixtures::pixelIs (up, { 16, 70 }, juce::Colours::transparentBlack)) << m.name;
        EXPECT_TRUE (fixtures::pixelIs (up, { 56, 70 }, juce::Colours::transparentBlack)) << m.name;

        PedalMachine::movePedal (*machine, m.controller, 127);
        pedal->update();
        EXPECT_TRUE (pedal->isShownDown()) << m.name << ": the poll follows a pedal on the MIDI input";

        const auto down = fixtures::snapshot (*pedal, juce::String ("pedal-down-") + m.name);
        EXPECT_TRUE (fixtures::areaIs (down, { 18, 0, 36, 72 }, held)) << m.name;
        EXPECT_TRUE (fixtures::areaIs (down, { 0, 0, 18, 72 }, juce::Colours::transparentBlack)) << m.name;
        EXPECT_TRUE (fixtures::areaIs (down, { 54, 0, 18, 72 }, juce::Colours::transparentBlack)) << m.name;

        PedalMachine::movePedal (*machine, m.controller, 0);
        pedal->update();
        EXPECT_FALSE (pedal->isShownDown()) << m.name;
    }
}

TEST_F (MachinePedalComponentTest, EachUpdateReadsTheMachineAgain)
{
    const auto m = pedalMachines().front();
    VSTHostProcessor::Ptr machine;
    auto pedal = showPedal (m, machine);

    pedal->update();
    EXPECT_FALSE (pedal->isShownDown()) << "no change, nothing to repaint";

    PedalMachine::movePedal (*machine, m.controller, 100);
    pedal->update();
    EXPECT_TRUE (pedal->isShownDown()) << "a pedal pressed on the MIDI input";
}

TEST_F (MachinePedalComponentTest, AClickQueuesThePedalControllerInvertingTheMachinesPedal)
{
    for (const auto& m : pedalMachines())
    {
        VSTHostProcessor::Ptr machine;
        auto pedal = showPedal (m, machine);
        fakes.session.midiMessages.clear();

        const auto click = fixtures::mouseEventAt (*pedal, { 36, 36 });
        pedal->mouseUp (click);
        PedalMachine::movePedal (*machine, m.controller, 127);
        pedal->mouseUp (click);

        ASSERT_EQ (fakes.session.midiMessages.size(), 2u) << m.name;
        const int values[] = { 127, 0 };
        for (size_t i = 0; i < 2; ++i)
        {
            const auto& message = fakes.session.midiMessages[i];
            EXPECT_EQ (message.getRawData()[0], 0xb0) << m.name;
            EXPECT_EQ (message.getControllerNumber(), m.controller) << m.name;
            EXPECT_EQ (message.getControllerValue(), values[i]) << m.name;
        }
    }
}

TEST_F (MachinePedalComponentTest, AnEmptiedSlotDrawsThePedalUpAndSendsNothing)
{
    for (const auto& m : pedalMachines())
    {
        VSTHostProcessor::Ptr machine;
        auto pedal = showPedal (m, machine);
        PedalMachine::movePedal (*machine, m.controller, 127);
        pedal->update();
        ASSERT_TRUE (pedal->isShownDown()) << m.name;

        fakes.rack.put (pedalSlot, nullptr);
        pedal->update();
        EXPECT_FALSE (pedal->isShownDown()) << m.name;

        const auto click = fixtures::mouseEventAt (*pedal, { 36, 36 });
        pedal->mouseUp (click);
        EXPECT_TRUE (fakes.session.midiMessages.empty()) << m.name;

        const auto picture = fixtures::snapshot (*pedal, juce::String ("pedal-empty-slot-") + m.name);
        EXPECT_TRUE (fixtures::pixelIs (picture, { 36, 1 }, juce::Colours::transparentBlack)) << m.name;
        EXPECT_TRUE (fixtures::pixelIs (picture, { 36, 36 }, upTop.interpolatedWith (held, 34.1f / 69.6f), 2))
            << m.name;
    }
}
