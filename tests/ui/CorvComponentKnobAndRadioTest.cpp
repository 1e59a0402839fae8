// The knob and radio button factories: the knob's range, arc, wheel and colours; radio buttons
// that toggle, switch the others of their group off, keep their button colour from the palette's
// tenth entry and yet show their state in the look's marked and plain colours.

#include "ui/toolkit/CorvComponent.h"

#include "support/UiRig.h"
#include "ui/toolkit/RaisedPanel.h"

#include <gtest/gtest.h>

namespace
{
class Recorder : public juce::Button::Listener,
                 public juce::Slider::Listener
{
public:
    void buttonClicked (juce::Button*) override { ++clicks; }
    void sliderValueChanged (juce::Slider*) override { ++moves; }
    int clicks = 0, moves = 0;
};
} // namespace

class CorvComponentKnobAndRadioTest : public fixtures::StyledTest
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        owner.setSize (300, 100);
    }

    CorvComponent owner { style };
    Recorder recorder;
};

TEST_F (CorvComponentKnobAndRadioTest, AKnobTurnsFromOnePointTwoToTwoPointEightPiOverZeroToAHundred)
{
    auto knob = owner.addKnob (&recorder, "Drive");

    EXPECT_EQ (knob->getParentComponent(), &owner);
    EXPECT_TRUE (knob->isVisible());
    EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob->getMinimum(), 0.0);
    EXPECT_EQ (knob->getMaximum(), 100.0);
    EXPECT_EQ (knob->getInterval(), 1.0);
    const auto arc = knob->getRotaryParameters();
    EXPECT_FLOAT_EQ (arc.startAngleRadians, 3.7699115f);
    EXPECT_FLOAT_EQ (arc.endAngleRadians, 8.7964592f);
    EXPECT_TRUE (arc.stopAtEnd);
    EXPECT_FALSE (knob->isScrollWheelEnabled());
    EXPECT_EQ (knob->getTooltip(), "Drive");
    EXPECT_EQ (knob->findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff707070));
    EXPECT_EQ (knob->findColour (juce::Slider::rotarySliderOutlineColourId), juce::Colour (0x7f505050));
    EXPECT_EQ (knob->findColour (juce::Slider::backgroundColourId), juce::Colour (0xff808080));

    knob->setValue (42.0, juce::sendNotificationSync);
    EXPECT_EQ (recorder.moves, 1);
}

TEST_F (CorvComponentKnobAndRadioTest, RadioButtonsToggleWithinTheirGroupAndShowTheirState)
{
    auto first = owner.addRadioButton (&recorder, "Major", 5, "Major chords");
    auto second = owner.addRadioButton (nullptr, "Minor", 5, "Minor chords");
    first->setBounds (0, 0, 100, 30);
    second->setBounds (120, 0, 100, 30);

    EXPECT_EQ (owner.getChildComponent (owner.getNumChildComponents() - 1), second.get()) << "the last child";
    EXPECT_EQ (first->findColour (juce::TextButton::buttonColourId), style.palette[9]);
    EXPECT_EQ (first->findColour (juce::TextButton::textColourOnId), juce::Colours::white);
    EXPECT_TRUE (first->getClickingTogglesState());
    EXPECT_EQ (first->getRadioGroupId(), 5);
    EXPECT_FALSE (first->getWantsKeyboardFocus());
    EXPECT_EQ (first->getButtonText(), "Major");
    EXPECT_EQ (first->getTooltip(), "Major chords");

    first->triggerClick();
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([&] { return recorder.clicks == 1; }));
    EXPECT_TRUE (first->getToggleState());

    second->triggerClick();
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([&] { return second->getToggleState(); }));
    EXPECT_FALSE (first->getToggleState()) << "the group's other button goes off";

    // What the user sees is the state: the marked colour on, the plain one off, never palette 9
    // (once the click's flash of the pressed state is over, which a timer ends off screen).
    first->setState (juce::Button::buttonNormal);
    second->setState (juce::Button::buttonNormal);
    const auto picture = fixtures::snapshot (owner, "radio-buttons");
    EXPECT_TRUE (fixtures::areaIs (picture, { 126, 3, 20, 8 }, style.palette[7].darker (0.4f)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 6, 3, 20, 8 }, style.palette[1].darker (0.4f)));
}
