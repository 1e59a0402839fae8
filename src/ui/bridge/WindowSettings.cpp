/*
 * Turns the stored properties into one plain value object. Numbers pass through a reader that
 * hands back a value and may add a reason to the caller's list, and are then narrowed to an int or
 * a flag.
 */
#include "ui/bridge/WindowSettings.h"

namespace
{
constexpr int oldSchoolStyle = 2;
constexpr int oneModuleAtATime = 1;

double readChecked (const juce::PropertySet& settings, const NumberSetting& setting, juce::StringArray& problems)
{
    juce::String problem;
    const auto value = SettingsValues::read (settings, setting, &problem);

    if (problem.isNotEmpty())
        problems.add (problem);

    return value;
}
} // namespace

WindowSettings WindowSettings::read (const juce::PropertySet& settings, juce::StringArray& problems)
{
    WindowSettings values;
    values.numRows = (int) readChecked (settings, SettingsValues::numLines, problems);
    values.contrast = readChecked (settings, SettingsValues::contrast, problems);
    // Style 2 gives false; 1 gives true.
    values.bebasLabels = (int) readChecked (settings, SettingsValues::labelStyle, problems) != oldSchoolStyle;
    values.severalModulesVisible =
        (int) readChecked (settings, SettingsValues::pluginVisibility, problems) > oneModuleAtATime;
    values.helpVisited = (int) readChecked (settings, SettingsValues::helpVisited, problems);
    // A missing key falls back to "0", so it reads as off.
    values.developer = settings.getValue (SettingsKeys::developer, developerOff) != developerOff;
    return values;
}
