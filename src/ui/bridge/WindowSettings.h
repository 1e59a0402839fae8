#pragma once

// The settings the main window reads when it is built, each through its range
// (rack/settings/SettingsValues.h): the rows of the layout grid ("numlines"), the contrast of the
// panels ("contrast"), the labels' face ("style"), whether several module editors may be open
// at once ("pluginvisibility"), whether the user has opened the help tour ("help-visited") and
// whether developer tools show ("developer", a text: anything but "0"). A stored number out of range
// or not a number reads as the default, and the reason is handed back for the log.
//
// Plain values; message thread (the settings belong to it).

#include "rack/settings/SettingsValues.h"

struct WindowSettings
{
    int numRows = (int) SettingsValues::numLines.defaultValue;
    double contrast = SettingsValues::contrast.defaultValue;
    bool bebasLabels = true;           // style 1; 2 is optima
    bool severalModulesVisible = true; // pluginvisibility 2; 1 is one at a time
    int helpVisited = (int) SettingsValues::helpVisited.defaultValue;
    bool developer = false;

    /** The help-visited value once the user opened the help tour from the footer. */
    static constexpr int helpTourOpened = 2;

    /** The developer setting's text when developer tools are off (also its default). */
    static constexpr const char* developerOff = "0";

    /** The values of the settings; each refused stored value adds its reason to problems. */
    static WindowSettings read (const juce::PropertySet& settings, juce::StringArray& problems);
};
