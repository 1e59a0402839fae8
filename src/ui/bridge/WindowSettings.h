#pragma once

// The settings the main window reads when it is built, each through its range
// (rack/settings/SettingsValues.h): the rows of the layout grid ("numlines"), the contrast of the
// panels ("contrast"), the labels' face ("style") and whether several module editors may be open
// at once ("pluginvisibility"). A stored value out of range or not a number reads as the default,
// and the reason is handed back for the log.
//
// Plain values; message thread (the settings belong to it).

#include "rack/settings/SettingsValues.h"

struct WindowSettings
{
    int numRows = (int) SettingsValues::numLines.defaultValue;
    double contrast = SettingsValues::contrast.defaultValue;
    bool bebasLabels = true;           // style 1; 2 is optima
    bool severalModulesVisible = true; // pluginvisibility 2; 1 is one at a time

    /** The values of the settings; each refused stored value adds its reason to problems. */
    static WindowSettings read (const juce::PropertySet& settings, juce::StringArray& problems);
};
