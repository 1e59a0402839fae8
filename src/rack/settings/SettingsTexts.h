#pragma once

// The longest text each setting may hold, so that the settings never carry a value no reader of
// it could use (a "patch" of 60 MB once made every start take seconds, and was written whole into
// the log). A stored text longer than its setting's limit is no value the program or a person
// wrote: the settings drop it when they read the file, say so in a line that shows only its
// beginning, and do not save it back. A key the program does not know (one an older or newer
// version stores) is kept up to unknownValueBytes. The numbers have their own, stricter reader
// (rack/settings/SettingsValues.h).
//
// Plain values and pure functions; any thread.

#include "rack/settings/SettingsKeys.h"

#include <juce_core/juce_core.h>

#include <array>
#include <climits>

struct TextSetting
{
    const char* key;
    int maxBytes;      // UTF-8 bytes
    const char* holds; // what the text is, for the log: "a folder's path"
};

namespace SettingsTexts
{
/** A path the file system can open. */
inline constexpr int pathBytes = PATH_MAX - 1;

/** A list of paths, joined with ";". */
inline constexpr int pathListBytes = 16 * PATH_MAX;

/** A name or a word: a MIDI output's name, a version, a ticket, a switch. */
inline constexpr int nameBytes = 1024;

/** The update file's instruments text: no longer than the update file itself may be. */
inline constexpr int updateTextBytes = 1 << 20;

/** A value of a key the program does not know. */
inline constexpr int unknownValueBytes = 64 * 1024;

/** How many characters of a dropped text a log line shows. */
inline constexpr int shownCharacters = 64;

inline constexpr std::array<TextSetting, 12> textSettings { {
    { SettingsKeys::patch, pathBytes, "a patch name" },
    { SettingsKeys::patchesFolder, pathBytes, "a folder's path" },
    { SettingsKeys::sfzFolder, pathBytes, "a folder's path" },
    { SettingsKeys::cabinetFolder, pathBytes, "a folder's path" },
    { SettingsKeys::reverbFolder, pathBytes, "a folder's path" },
    { SettingsKeys::standalonePath, pathBytes, "a program's path" },
    { SettingsKeys::pluginFolders, pathListBytes, "a list of folders" },
    { SettingsKeys::midiOutput, nameBytes, "a MIDI output's name" },
    { SettingsKeys::eulaPlugin, nameBytes, "a version" },
    { SettingsKeys::serverSlot, nameBytes, "a download ticket" },
    { SettingsKeys::developer, nameBytes, "a switch" },
    { SettingsKeys::instruments, updateTextBytes, "the update file's instruments text" },
} };

/** The setting of the key; for a key the table does not name, one that holds any text up to
    unknownValueBytes. */
TextSetting find (const juce::String& key);

/** Why the stored text is longer than its setting may hold ("someday holds 62914560 bytes
    ("aaaa..."), more than a setting the program does not know may hold (65536 bytes)"), or empty
    when it is not. */
juce::String findProblem (const juce::String& key, const juce::String& text);

/** The text as a log line shows it: at most shownCharacters characters, then "..." when it is
    longer, with line breaks and other control characters shown as "?". */
juce::String shorten (const juce::String& text);

/** The whole text with line breaks and other control characters shown as "?". */
juce::String makePrintable (const juce::String& text);
} // namespace SettingsTexts
