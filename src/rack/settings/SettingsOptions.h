#pragma once

// The program's user settings: one settings file (rack/settings/SettingsFile.h: JUCE's properties
// file form, XML), named after the product with the suffix "settings", in the maker's folder of
// the user configuration folder ($XDG_CONFIG_HOME/Pelvanore, by default ~/.config/Pelvanore).
// Every caller that makes its own settings object reaches the same file. Key names are compared
// with case. A change is never saved by itself: the file is written at an explicit save, so the
// controller decides what the file on disk holds while it runs. No system-wide file is read.
//
// Message thread.

#include "rack/settings/SettingsFile.h"

#include <memory>

/** The settings file of this product (which may not exist). */
juce::File getSettingsFile (const juce::String& applicationName);

/** A new settings object on this product's file, read at once unless told not to (a file that may
    not be read: it then holds no values); the caller owns it. */
std::unique_ptr<SettingsFile> makeSettingsOptions (const juce::String& applicationName,
                                                   SettingsFile::Reading reading = SettingsFile::Reading::readTheFile);
