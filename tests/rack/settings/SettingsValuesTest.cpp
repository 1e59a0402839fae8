// The numeric settings are read strictly: only a plain decimal number inside the setting's range
// counts; everything else reads as the default, with a reason.

#include "rack/settings/SettingsValues.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (SettingsValues, OnlyAPlainNumberInsideTheRangeCounts)
{
    struct Case
    {
        const NumberSetting& setting;
        const char* stored;
        double expected;
        bool refused;
    };

    const Case cases[] = {
        { SettingsValues::inputGain, "0.75", 0.75, false },
        { SettingsValues::inputGain, " 2 ", 2.0, false },
        { SettingsValues::inputGain, "1e-2", 0.01, false },
        { SettingsValues::inputGain, "100", 100.0, false },
        { SettingsValues::inputGain, "0", 1.0, true }, // deaf
        { SettingsValues::inputGain, "abc", 1.0, true },
        { SettingsValues::inputGain, "nan", 1.0, true },
        { SettingsValues::inputGain, "NaN", 1.0, true },
        { SettingsValues::inputGain, "inf", 1.0, true },
        { SettingsValues::inputGain, "-inf", 1.0, true },
        { SettingsValues::inputGain, "1e30", 1.0, true },
        { SettingsValues::inputGain, "1e400", 1.0, true },
        { SettingsValues::inputGain, "-1", 1.0, true },
        { SettingsValues::inputGain, "", 1.0, true },
        { SettingsValues::inputGain, "0x10", 1.0, true },
        { SettingsValues::inputGain, "2 dB", 1.0, true },
        { SettingsValues::inputGain, "1e", 1.0, true },
        { SettingsValues::inputGain, ".", 1.0, true },
        { SettingsValues::midiInputChannel, "16", 16.0, false },
        { SettingsValues::midiInputChannel, "17", 0.0, true },
        { SettingsValues::midiInputChannel, "2.5", 0.0, true },
        { SettingsValues::record, "1", 1.0, false },
        { SettingsValues::record, "2", 0.0, true },
        { SettingsValues::helpVisited, "2", 2.0, false },
        { SettingsValues::helpVisited, "3", 0.0, true },
        { SettingsValues::helpVisited, "1.5", 0.0, true },
        { SettingsValues::helpVisited, "-1", 0.0, true },
        { SettingsValues::cabinetSearchTime, "30", 30.0, false },
        { SettingsValues::cabinetSearchTime, "0", 1.0, true },
        { SettingsValues::cabinetSearchTime, "-5", 1.0, true },
        { SettingsValues::cabinetSearchTime, "31", 1.0, true },
        { SettingsValues::cabinetSearchTime, "2.5", 1.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.setting.key) + " = \"" + c.stored + "\"");

        juce::PropertySet properties (false);
        properties.setValue (c.setting.key, juce::String (c.stored));

        juce::String problem;
        EXPECT_EQ (SettingsValues::read (properties, c.setting, &problem), c.expected);
        EXPECT_EQ (problem.isNotEmpty(), c.refused) << problem;
    }
}

TEST (SettingsValues, AMissingValueIsTheDefaultWithoutComplaint)
{
    const juce::PropertySet empty (false);

    for (const auto& setting : SettingsValues::numberSettings)
    {
        juce::String problem;
        EXPECT_EQ (SettingsValues::read (empty, setting, &problem), setting.defaultValue) << setting.key;
        EXPECT_TRUE (problem.isEmpty()) << setting.key;
    }
}

TEST (SettingsValues, TheReasonNamesTheKeyTheValueTheRangeAndTheDefault)
{
    EXPECT_EQ (SettingsValues::describeRefusal (SettingsValues::inputGain, "abc"),
               "inputgain is \"abc\", not a number from 0.01 to 100: using 1");
    EXPECT_EQ (SettingsValues::describeRefusal (SettingsValues::midiInputChannel, "99"),
               "midiinputchannel is \"99\", not a whole number from 0 to 16: using 0");

    // A long value is cut in the log.
    const auto reason =
        SettingsValues::describeRefusal (SettingsValues::inputGain, juce::String::repeatedString ("9", 500));
    EXPECT_LT (reason.length(), 200);
}

TEST (SettingsValues, EachDefaultLiesInItsRange)
{
    for (const auto& setting : SettingsValues::numberSettings)
    {
        EXPECT_TRUE (SettingsValues::parse (setting, juce::String (setting.defaultValue)).has_value()) << setting.key;
        EXPECT_LT (setting.minimum, setting.maximum) << setting.key;
    }

    EXPECT_GT (SettingsValues::inputGain.minimum, 0.0) << "a gain of 0 makes the plug-in deaf";
}
