#pragma once

// The program's user settings: one JUCE properties file in XML, named after the product with the
// suffix "settings", in the maker's folder of the user configuration folder
// ($XDG_CONFIG_HOME/Pelvanore, by default ~/.config/Pelvanore). Every caller that makes its own
// settings object reaches the same file. Key names are compared with case. A change is never
// saved by itself: the file is written at an explicit save, or when the object is deleted with
// changes pending, so the controller decides what the file on disk holds while it runs.
//
// Message thread.

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** A new settings object for this product; the caller owns it. Its user settings file is opened
    at once and has no fallback to system-wide settings.

    A settings file the XML checks refuse (SafeXml: nested too deeply, ...) never reaches JUCE's
    parser: it is kept aside as "<file name>.unreadable" (or a free name beside it) and the
    settings start empty. refusal, when given, then says so in one sentence for the log; it is
    emptied otherwise. */
std::unique_ptr<juce::ApplicationProperties> makeSettingsOptions (const juce::String& applicationName,
                                                                  juce::String* refusal = nullptr);
