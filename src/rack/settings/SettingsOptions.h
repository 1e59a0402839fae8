#pragma once

// The program's user settings: one JUCE properties file in XML, named after the product with the
// suffix "settings", in the maker's folder of the user configuration folder
// ($XDG_CONFIG_HOME/Pelvanore, by default ~/.config/Pelvanore). Every caller that makes its own
// settings object reaches the same file. Key names are compared with case. A change is never
// saved by itself: the file is written at an explicit save, or when the object is deleted with
// changes pending, so the controller decides what the file on disk holds while it runs.
//
// JUCE's properties file parses its file as soon as it is opened, and every value again as XML
// when it saves: the file and what it holds go through the XML checks (model/SafeXml.h) first,
// which engine/UserSettings does before it opens or saves the file.
//
// Message thread.

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The settings file of this product (which may not exist). */
juce::File getSettingsFile (const juce::String& applicationName);

/** A new settings object for this product; the caller owns it. Its user settings file is opened
    at once and has no fallback to system-wide settings. With readTheFile false it is opened on a
    file of its own that nothing holds ("<name>.settings.unread"), so that a settings file that may
    not be read and could not be moved away is never read: the caller must then not save it. */
std::unique_ptr<juce::ApplicationProperties> makeSettingsOptions (const juce::String& applicationName,
                                                                  bool readTheFile = true);

/** Why JUCE's properties file may not be given this settings file to read, or empty when it may:
    its document is XML the checks refuse or JUCE could not write back on one line, as it does
    with each value it reads (model/SafeXml.h), or it is in one of JUCE's binary forms
    and announces a negative number of values (which JUCE counts down past the smallest int). */
juce::String findProblemInSettingsFile (const juce::File& file);

/** Writes the values as the settings file, in JUCE's XML form with every value as the text it
    is: JUCE's own save stores a value that parses as XML ("<in", say) as an element, which reads
    back as another text. A value without a name is left out, as JUCE's XML form has no room for
    it. The file is replaced whole or not at all; false when it could not be written. */
bool writeSettingsFile (const juce::File& file, const juce::StringPairArray& values);

/** Why the names and values properties holds may not be saved as they are, or empty when they
    may: a value JUCE's XML parser could not survive (a save parses every value), or a name that is
    no UTF-8 text (JUCE's binary forms hold any bytes; the name would be saved as another). */
juce::String findProblemInSettings (juce::PropertiesFile& properties);
