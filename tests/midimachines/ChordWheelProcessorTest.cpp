// The chord wheel's module: its two settings as parameters, their hints and their state.

#include "midimachines/ChordWheelProcessor.h"

#include <gtest/gtest.h>

TEST (ChordWheelProcessor, KeepsRootAndModeAsParameters)
{
    // Each row gives the value set, the stored setting and the value read back. The root is the
    // value times 11, rounded: 0.5 gives 5.5 and so 6, which reads as 6/11, while 0.04 gives 0.44
    // and so 0. The mode switches at 0.5.
    const struct
    {
        int index;
        double value;
        int setting;
        double reads;
    } cases[] = {
        { ChordWheelProcessor::rootParameter, 0.5, 6, 6 / 11.0 }, { ChordWheelProcessor::rootParameter, 1.0, 11, 1.0 },
        { ChordWheelProcessor::rootParameter, 0.04, 0, 0.0 },     { ChordWheelProcessor::modeParameter, 0.49, 0, 0.0 },
        { ChordWheelProcessor::modeParameter, 0.5, 1, 1.0 },
    };

    for (const auto& c : cases)
    {
        ChordWheelProcessor wheel;
        wheel.setParameter (c.index, c.value);
        const int setting = c.index == ChordWheelProcessor::rootParameter ? wheel.getRoot() : wheel.getMode();
        EXPECT_EQ (setting, c.setting) << c.index << " " << c.value;
        EXPECT_DOUBLE_EQ (wheel.getParameter (c.index), c.reads) << c.index << " " << c.value;
    }

    ChordWheelProcessor wheel;
    EXPECT_EQ (wheel.getName(), "Chord Wheel");
    EXPECT_EQ (wheel.getEditorKind(), EditorKind::chordWheel);
    EXPECT_EQ (wheel.getRoot(), 0);
    EXPECT_EQ (wheel.getMode(), 0);
    EXPECT_EQ (wheel.getParameterName (0), "Root");
    EXPECT_EQ (wheel.getParameterName (1), "Mode");
    EXPECT_EQ (wheel.getParameterName (2), "");

    // The root's step is divided as a float and then widened. The comparison below is exact, so
    // 1.0 / 11 in double would not match.
    const double steps[] = { (double) (1.0f / 11), 1.0 };
    for (int i = 0; i < ChordWheelProcessor::numParameters; ++i)
    {
        // Starting at -1, which none of the expected values is, shows up an output that
        // getParameterRange leaves unset.
        double minimum = -1, maximum = -1, step = -1;
        bool discrete = false;
        wheel.getParameterRange (i, minimum, maximum, step, discrete);
        EXPECT_EQ (minimum, 0.0);
        EXPECT_EQ (maximum, 1.0);
        EXPECT_EQ (step, steps[i]) << i;
        EXPECT_TRUE (discrete);
    }

    // Neither setting is the default 0, so a restore that did nothing would be noticed.
    wheel.setParameter (ChordWheelProcessor::rootParameter, 7 / 11.0);
    wheel.setParameter (ChordWheelProcessor::modeParameter, 1.0);
    juce::MemoryBlock state;
    wheel.getState (state);
    ASSERT_EQ (state.getSize(), 8u);

    ChordWheelProcessor restored;
    restored.setState (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getRoot(), 7);
    EXPECT_EQ (restored.getMode(), 1);
}
